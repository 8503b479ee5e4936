// Qt's own texts (standard buttons, line-edit menus, file and colour
// dialogs) in the language of the program's windows.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

class QCoreApplication;

namespace tavelo::app {

// Where Qt's translation files are looked for, in order: "translations"
// beside the executable (the Windows build ships them there), then Qt's
// own folder (Debian's qt6-translations-l10n).
QStringList TranslationFolders();

// Installs Qt's translation for the first of locale's languages that has
// one, English and C passed over (the windows speak Chinese), else zh_CN,
// and makes that language the default locale (calendars, month names).
// Returns the file installed; empty when none was found anywhere.
QString LoadQtTranslations(QCoreApplication& app, const QLocale& locale = QLocale::system());

}  // namespace tavelo::app
