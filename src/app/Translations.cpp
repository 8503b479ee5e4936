#include "app/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace tavelo::app {

namespace {

// Finds qtbase_<language>.qm for one of locale's languages in the folders.
QTranslator* Find(const QLocale& locale, const QStringList& folders, QObject* owner) {
  auto* translator = new QTranslator(owner);
  for (const QString& folder : folders)
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) return translator;
  delete translator;
  return nullptr;
}

}  // namespace

QStringList TranslationFolders() {
  QStringList folders;
  const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"));
  folders << beside;
  const QString qt = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!qt.isEmpty() && QDir::cleanPath(qt) != QDir::cleanPath(beside)) folders << qt;
  return folders;
}

QString LoadQtTranslations(QCoreApplication& app, const QLocale& locale) {
  const QStringList folders = TranslationFolders();
  // Qt's untranslated texts are English: an English (or C) language would
  // put English buttons into Chinese windows, so it is passed over.
  QLocale chosen(QLocale::Chinese, QLocale::China);
  QTranslator* translator = nullptr;
  for (const QString& language : locale.uiLanguages()) {
    const QLocale one(language);
    if (one.language() == QLocale::English || one.language() == QLocale::C) continue;
    if ((translator = Find(one, folders, &app))) {
      chosen = one;
      break;
    }
  }
  if (!translator) translator = Find(chosen, folders, &app);
  // Month and day names (the date pickers' calendars) in the same language.
  QLocale::setDefault(chosen);
  if (!translator) return {};
  QCoreApplication::installTranslator(translator);
  return translator->filePath();
}

}  // namespace tavelo::app
