// Qt's own texts in the program's language: which translation file is
// chosen for a locale and where it is looked for, and the quit question's
// standard buttons once it is loaded.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/MainWindow.h"
#include "app/ShellFixture.h"
#include "app/StartMessages.h"
#include "app/Translations.h"
#include "support/TempHome.h"

using namespace tavelo::app;
using tavelo::testing::WaitFor;

// Every slot shares the one QApplication, so a translator or default locale left by one slot or
// data row would change what the next one sees; cleanup undoes both after each.
class TranslationsTest : public QObject {
  Q_OBJECT

 private:
  // Takes out what LoadQtTranslations installed.
  static void RemoveInstalled() {
    // Only translators parented directly to the application are found; each is removed from the
    // application before it is deleted, so the next load starts with none installed.
    for (QTranslator* t : qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly)) {
      QCoreApplication::removeTranslator(t);
      delete t;
    }
  }

 private slots:
  void initTestCase() { tavelo::testing::MariaDb::Server(); }
  void cleanup() {
    RemoveInstalled();
    QLocale::setDefault(QLocale::c());
  }

  void foldersBesideTheProgramFirst() {
    // The order is the search order: the folder beside the program comes before Qt's own, which
    // besideTheProgramWins relies on.
    const QStringList folders = TranslationFolders();
    QCOMPARE(folders.size(), 2);
    QCOMPARE(folders[0], QDir(QCoreApplication::applicationDirPath()).filePath("translations"));
    QCOMPARE(folders[1], QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  }

  void fileForTheLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("december");  // in the default locale afterwards
    // English, the C locale and a language Qt has no file for all fall back to the Simplified
    // Chinese file; German loads the language-only file qtbase_de.qm, not one named for de_DE.
    QTest::newRow("Simplified Chinese") << "zh_CN" << "qtbase_zh_CN.qm" << "十二月";
    QTest::newRow("Traditional Chinese follows the system") << "zh_TW" << "qtbase_zh_TW.qm" << "12月";
    QTest::newRow("another language Qt has") << "de_DE" << "qtbase_de.qm" << "Dezember";
    QTest::newRow("English is passed over") << "en_US" << "qtbase_zh_CN.qm" << "十二月";
    QTest::newRow("the C locale") << "C" << "qtbase_zh_CN.qm" << "十二月";
    QTest::newRow("a language Qt lacks") << "sw_KE" << "qtbase_zh_CN.qm" << "十二月";
  }
  void fileForTheLocale() {
    QFETCH(QString, locale);
    QFETCH(QString, file);
    QFETCH(QString, december);
    const QString loaded = LoadQtTranslations(*qApp, QLocale(locale));
    QCOMPARE(QFileInfo(loaded).fileName(), file);
    // Every row expects Qt's own folder because nothing lies beside the test program;
    // besideTheProgramWins asserts that folder is absent.
    QCOMPARE(QFileInfo(loaded).absolutePath(), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    QCOMPARE(QLocale().monthName(12), december);
  }

  // The folder beside the program wins over Qt's own (the Windows build
  // ships its files there).
  void besideTheProgramWins() {
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath("translations");
    // The folder must not exist beforehand, so the recursive removal below deletes only what this
    // test made.
    QVERIFY(!QFileInfo::exists(beside));
    QVERIFY(QDir().mkpath(beside));
    const QString copy = beside + "/qtbase_zh_CN.qm";
    QVERIFY(QFile::copy(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_zh_CN.qm", copy));
    const QString loaded = LoadQtTranslations(*qApp, QLocale("zh_CN"));
    // Removed before comparing, so a failing check does not leave the folder to change what later
    // slots load.
    QDir(beside).removeRecursively();
    QCOMPARE(QFileInfo(loaded).absoluteFilePath(), QFileInfo(copy).absoluteFilePath());
  }

  // The box of a start that finds its program home taken, or not lockable.
  void homeLockMessages() {
    tavelo::testing::TempHome home;
    const QString folder = QString::fromStdString(home.path().string());
    // A zero wait makes both attempts return at once; the second is refused because this same
    // process holds the first, so the message names this test's own pid and the first lock's
    // label.
    tavelo::HomeLock first = tavelo::LockHome(home.path(), "tavelo-push run", std::chrono::milliseconds(0));
    QVERIFY(first.held());
    const tavelo::HomeLock second = tavelo::LockHome(home.path(), "tavelo-push-desktop", std::chrono::milliseconds(0));
    QCOMPARE(HomeLockMessage(second),
             QStringLiteral("另一个推送程序正在使用程序目录 %1，本程序不能同时运行。\n（pid %2: tavelo-push run）")
                 .arg(folder)
                 .arg(QCoreApplication::applicationPid()));
    // A file where the folder should be.
    const std::filesystem::path file = home.path() / "file";
    // A regular file stands where the home folder should be, so locking fails outright instead of
    // finding the home taken.
    std::ofstream(file) << "x";
    const tavelo::HomeLock failed = tavelo::LockHome(file, "tavelo-push-desktop", std::chrono::milliseconds(0));
    QCOMPARE(failed.state(), tavelo::HomeLock::State::Failed);
    // Only the start of the message is compared; the whole text is printed when it does not match.
    QVERIFY2(HomeLockMessage(failed).startsWith(QStringLiteral("无法锁定程序目录 %1：").arg(QString::fromStdString(file.string()))),
             qPrintable(HomeLockMessage(failed)));
  }

  // The program's own quit question (the window without a tray) with Qt's
  // Chinese loaded: no English button.
  void quitQuestionSpeaksChinese() {
    // The C locale falls back to the Simplified Chinese file, so a path must come back.
    QVERIFY(!LoadQtTranslations(*qApp, QLocale::c()).isEmpty());
    tavelo::testing::TempHome home;
    TFrmMain_tavelopushdata window;
    window.Start();
    QVERIFY(!window.trayMode());

    QString text;
    QStringList buttons;
    // close() opens the question modally and waits inside it, so a 20 ms timer finds the box,
    // records its text and buttons, and answers No to let close() return.
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      text = box->text();
      for (QAbstractButton* b : box->buttons()) buttons << b->text();
      box->button(QMessageBox::No)->click();
    });
    poll.start(20);
    window.close();
    QVERIFY(WaitFor([&] { return !buttons.isEmpty(); }, 5000));
    poll.stop();
    QCOMPARE(text, QStringLiteral("退出Tavelo推送数据？"));
    // Sorted so the check does not depend on the order the style lays the buttons out in.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("否(&N)"), QStringLiteral("是(&Y)")}));

    QSignalSpy ended(&window, &TFrmMain_tavelopushdata::ended);
    window.N3Click();
    // ended may already have fired inside N3Click, so the count is checked before waiting.
    QVERIFY(ended.count() > 0 || ended.wait(15000));
  }
};

QTEST_MAIN(TranslationsTest)
#include "translations_qtest.moc"
