// The version window against the local platform serving a release folder:
// the download replaces the old archive only when it arrived whole, and
// the window says how it went.
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "app/VersionDialog.h"
#include "DialogTesting.h"
#include "support/PlatformSim.h"
#include "support/TempHome.h"

using tavelo::app::TFrmVersion;
using tavelo::testing::BoxAnswerer;
using tavelo::testing::PlatformSim;
using tavelo::testing::ReadBytes;
using tavelo::testing::TempHome;
using tavelo::testing::WaitUntil;
using tavelo::testing::WriteBytes;

namespace fs = std::filesystem;

namespace {

// Relative both to the served folder and to the update address, so the served file and the program
// package address name the same archive.
constexpr const char* kReleasePath = "tavelo/erppushdata/taveloPushData.zip";
// Compared exactly, including its leading space.
constexpr const char* kQuestion =
    " 是否立即关闭软件! \n手动选择taveloPushData.zip 右键解压到当前文件夹！提示覆盖 选择确定！";

// A release archive of some size, so that it arrives in several pieces.
std::string ReleaseBytes() {
  // 300000 letters with no short repeat; for example i = 13 gives (91 + 1) % 26 = 14, the letter
  // 'O'.
  std::string bytes;
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>('A' + (i * 7 + i / 13) % 26);
  return bytes;
}

// Files in a folder other than the ones named.
QStringList Others(const fs::path& folder, const QStringList& expected) {
  // Hidden files are listed too, so a dot-named partial download would be caught; the served
  // folder is a directory and never listed.
  QStringList names = QDir(QString::fromStdString(folder.string())).entryList(QDir::Files | QDir::Hidden);
  for (const QString& name : expected) names.removeAll(name);
  return names;
}

}  // namespace

// Takes the desktop's handlers of file and web addresses.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  // Every file, http and https address the dialog opens reaches open() instead of a desktop
  // program; the slot is found by name, so it must stay a slot taking a QUrl.
  UrlRecorder() {
    for (const char* scheme : {"file", "http", "https"}) QDesktopServices::setUrlHandler(scheme, this, "open");
  }
  // Handlers are unset so no later opening reaches a destroyed recorder; each test makes its own.
  ~UrlRecorder() override {
    for (const char* scheme : {"file", "http", "https"}) QDesktopServices::unsetUrlHandler(scheme);
  }
  QList<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened << url; }
};

// init gives each test a fresh home, a served release folder inside it and a simulator serving
// that folder; cleanup undoes them in reverse.
class VersionDialogTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TempHome> home_;
  std::unique_ptr<PlatformSim> sim_;
  fs::path served_;
  tavelo::TTaveloPlatform platform_;

  fs::path Target() const { return home_->path() / "taveloPushData.zip"; }
  QUrl HomeUrl() const { return QUrl::fromLocalFile(QString::fromStdString(home_->path().string())); }
  static QString Status(TFrmVersion& dialog) { return dialog.findChild<QLabel*>("downloadStatus")->text(); }

 private slots:
  void init() {
    home_ = std::make_unique<TempHome>();
    served_ = home_->path() / "served";
    // Written before the simulator starts, so the archive is there for its first request.
    WriteBytes(served_ / kReleasePath, ReleaseBytes());
    sim_ = std::make_unique<PlatformSim>(std::vector<std::string>{"--files", served_.string()});
    // Reset so no field set by an earlier test carries over; only the three addresses are filled.
    platform_ = tavelo::TTaveloPlatform{};
    // The update address plus "taveloPushData.zip" equals the base address plus kReleasePath, so
    // the program package address hits the served archive.
    platform_.updateUrl = sim_->baseUrl() + "tavelo/erppushdata/";
    platform_.erpPackageUrl = platform_.updateUrl + "01ERP.zip";
    platform_.programPackageUrl = platform_.updateUrl + "taveloPushData.zip";
  }

  void cleanup() {
    // The simulator goes first because it serves files from inside the home.
    sim_.reset();
    home_.reset();
  }

  void ShowsTheVersionAndTheAddresses() {
    TFrmVersion dialog(platform_, "20200717.20");
    QCOMPARE(dialog.windowTitle(), QString("版本更新"));
    // The version "20200717.20" is shown with "v1." in front.
    QCOMPARE(dialog.findChild<QLineEdit*>("edt_version")->text(), QString("v1.20200717.20"));
    QCOMPARE(dialog.findChild<QLineEdit*>("edt_softwareUrl")->text(),
             QString::fromStdString(sim_->baseUrl() + "tavelo/erppushdata/01ERP.zip"));
    QCOMPARE(dialog.findChild<QLineEdit*>("edt_exeUrl")->text(),
             QString::fromStdString(sim_->baseUrl() + "tavelo/erppushdata/taveloPushData.zip"));
    for (const char* name : {"edt_version", "edt_softwareUrl", "edt_exeUrl"})
      QVERIFY(dialog.findChild<QLineEdit*>(name)->isReadOnly());
    const std::pair<const char*, const char*> buttons[] = {{"btnSoftware", "打开"},  {"BtnExe", "打开"},
                                                           {"BtnExeSave", "下载覆盖"}, {"BtnHelp", "帮助"},
                                                           {"BtnDir", "打开文件夹"}};
    for (const auto& [name, caption] : buttons) QCOMPARE(dialog.findChild<QPushButton*>(name)->text(), QString(caption));
    // The same version loses its first two digits here: 20200717.20 becomes 200717.20.
    QCOMPARE(dialog.findChild<QLabel*>("versionSince")->text(), QString("版本200717.20 以上"));
    QCOMPARE(dialog.findChild<QLabel*>("statusLabel")->text(), QString("注意："));
    QCOMPARE(dialog.findChild<QLabel*>("statusText")->text(),
             QString("更新 软件版本 【点击下载覆盖】等待下载并确认 关闭软件，并解压到当前文件夹，替换并覆盖"));
    // Stays false until the user agrees to close after a completed download.
    QVERIFY(!dialog.endProgram());
  }

  // A system install: the program in PREFIX/bin, the home elsewhere. What
  // ships with the program is read from its folder, never from the home.
  void OpensAddressesManualAndFolderThroughTheDesktop() {
    UrlRecorder urls;
    const fs::path prefix = home_->path() / "usr";
    const fs::path bin = prefix / "bin";
    fs::create_directories(bin);
    const QUrl binUrl = QUrl::fromLocalFile(QString::fromStdString(bin.string()));
    // The fourth argument is the program's folder; the home stays where downloads are saved.
    TFrmVersion dialog(platform_, "20200717.20", nullptr, bin);
    QCOMPARE(dialog.findChild<QLabel*>("statusFolders")->text(),
             QString("程序文件夹：%1（帮助、打开文件夹）；下载覆盖保存到：%2")
                 .arg(QString::fromStdString(bin.string()), QString::fromStdString(home_->path().string())));
    dialog.findChild<QPushButton*>("BtnExe")->click();
    // The package address opens first, then the program folder.
    QCOMPARE(urls.opened, (QList<QUrl>{QUrl(QString::fromStdString(platform_.programPackageUrl)), binUrl}));
    urls.opened.clear();
    dialog.findChild<QPushButton*>("btnSoftware")->click();
    QCOMPARE(urls.opened, (QList<QUrl>{QUrl(QString::fromStdString(platform_.erpPackageUrl)), binUrl}));

    // A manual in the home is not the program's: nothing happens.
    urls.opened.clear();
    WriteBytes(home_->path() / "Tavelo软件操作.doc", "not shipped");
    dialog.findChild<QPushButton*>("BtnHelp")->click();
    QVERIFY(urls.opened.isEmpty());
    // The package's documentation folder, then beside the program first.
    const fs::path packaged = prefix / "share" / "doc" / "tavelo-push-desktop" / "Tavelo软件操作.doc";
    const fs::path beside = bin / "Tavelo软件操作.doc";
    // The packaged manual is written and opened first; then the one beside the program is added
    // and opened while the packaged one still exists, so beside the program wins.
    for (const fs::path& manual : {packaged, beside}) {
      WriteBytes(manual, "manual");
      urls.opened.clear();
      dialog.findChild<QPushButton*>("BtnHelp")->click();
      QCOMPARE(urls.opened, (QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(manual.string()))}));
    }

    urls.opened.clear();
    dialog.findChild<QPushButton*>("BtnDir")->click();
    QCOMPARE(urls.opened, (QList<QUrl>{binUrl}));

    // An address that is not a web address is never handed on.
    urls.opened.clear();
    tavelo::TTaveloPlatform local = platform_;
    // A plain file path with no web scheme: only the program folder is opened.
    local.programPackageUrl = (home_->path() / "served" / kReleasePath).string();
    TFrmVersion other(local, "20200717.20", nullptr, bin);
    other.findChild<QPushButton*>("BtnExe")->click();
    QCOMPARE(urls.opened, (QList<QUrl>{binUrl}));

    // A portable install: one folder for everything.
    TFrmVersion portable(platform_, "20200717.20", nullptr, home_->path());
    // With the program folder equal to the home, the download target is folded into the one
    // folder's list.
    QCOMPARE(portable.findChild<QLabel*>("statusFolders")->text(),
             QString("程序文件夹：%1（帮助、打开文件夹、下载覆盖）").arg(QString::fromStdString(home_->path().string())));
  }

  void DownloadReplacesTheOldArchive_data() {
    QTest::addColumn<bool>("closeNow");
    QTest::newRow("No keeps the window") << false;
    QTest::newRow("Yes ends the program") << true;
  }

  void DownloadReplacesTheOldArchive() {
    QFETCH(bool, closeNow);
    UrlRecorder urls;
    WriteBytes(Target(), "old archive");
    // A slow start, so that the window can be seen downloading.
    sim_->Script({{"path", kReleasePath}, {"mode", "delay"}, {"delayMs", 800}, {"times", 1}});
    TFrmVersion dialog(platform_, "20200717.20");
    dialog.show();
    // Answers each message box with the given button and records its texts and titles.
    BoxAnswerer boxes(closeNow ? QMessageBox::Yes : QMessageBox::No);
    QSignalSpy finished(&dialog, &TFrmVersion::downloadFinished);

    dialog.findChild<QPushButton*>("BtnExeSave")->click();
    QVERIFY(dialog.downloading());
    QVERIFY(Status(dialog).startsWith("正在下载"));
    QVERIFY(!dialog.findChild<QPushButton*>("BtnExeSave")->isEnabled());
    // The old archive stays until the new one is whole.
    QCOMPARE(ReadBytes(Target()), std::string("old archive"));

    QVERIFY(finished.wait(20000));
    // The first argument of downloadFinished tells success.
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(ReadBytes(Target()), ReleaseBytes());
    // Nothing but the archive is left in the home, so no partial download file remains.
    QVERIFY2(Others(home_->path(), {"taveloPushData.zip"}).isEmpty(),
             qPrintable(Others(home_->path(), {"taveloPushData.zip"}).join(",")));
    QVERIFY(Status(dialog).startsWith("下载完成"));
    QCOMPARE(boxes.texts, QStringList{kQuestion});
    QCOMPARE(boxes.titles, QStringList{"提示信息"});
    // The folder is shown; the archive itself is never opened.
    QCOMPARE(urls.opened, (QList<QUrl>{HomeUrl()}));
    QCOMPARE(dialog.endProgram(), closeNow);
    QCOMPARE(dialog.isVisible(), !closeNow);
    if (closeNow) QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // In both rows the download button is usable again once the download has finished.
    QVERIFY(dialog.findChild<QPushButton*>("BtnExeSave")->isEnabled());
  }

  void FailedDownloadKeepsTheOldArchive_data() {
    // An empty mode scripts nothing and deletes the served file instead, so the server answers
    // that it is missing.
    QTest::addColumn<QString>("mode");  // platform-sim script; empty: the file is missing
    QTest::addColumn<bool>("oldArchive");
    QTest::newRow("404") << "http404" << true;
    QTest::newRow("server error") << "http500" << true;
    QTest::newRow("connection dropped") << "drop" << true;
    QTest::newRow("cut off half-way") << "truncate" << true;
    QTest::newRow("no such file") << "" << true;
    // Without an old archive, a cut-off download must leave no archive at all.
    QTest::newRow("cut off, nothing before") << "truncate" << false;
  }

  void FailedDownloadKeepsTheOldArchive() {
    QFETCH(QString, mode);
    QFETCH(bool, oldArchive);
    if (oldArchive) WriteBytes(Target(), "old archive");
    if (mode.isEmpty()) fs::remove(served_ / kReleasePath);
    else sim_->Script({{"path", kReleasePath}, {"mode", mode.toStdString()}});
    UrlRecorder urls;
    TFrmVersion dialog(platform_, "20200717.20");
    dialog.show();
    // The Yes answerer proves no box appears: its texts stay empty.
    BoxAnswerer boxes(QMessageBox::Yes);
    QSignalSpy finished(&dialog, &TFrmVersion::downloadFinished);

    dialog.findChild<QPushButton*>("BtnExeSave")->click();
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    if (oldArchive) {
      QCOMPARE(ReadBytes(Target()), std::string("old archive"));
      // The status text differs by case: 未改动 when an old archive was kept, 没有留下 when there was
      // none.
      QVERIFY2(Status(dialog).startsWith("下载失败") && Status(dialog).contains("未改动"), qPrintable(Status(dialog)));
    } else {
      QVERIFY(!fs::exists(Target()));
      QVERIFY2(Status(dialog).startsWith("下载失败") && Status(dialog).contains("没有留下"), qPrintable(Status(dialog)));
    }
    QVERIFY(Others(home_->path(), {"taveloPushData.zip"}).isEmpty());
    QVERIFY(boxes.texts.isEmpty());
    QVERIFY(urls.opened.isEmpty());
    QVERIFY(!dialog.endProgram());
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.findChild<QPushButton*>("BtnExeSave")->isEnabled());
  }

  void EscapeDuringADownloadLeavesEverythingAsItWas() {
    WriteBytes(Target(), "old archive");
    // No times limit, so every request to the archive is delayed by 3000 ms.
    sim_->Script({{"path", kReleasePath}, {"mode", "delay"}, {"delayMs", 3000}});
    TFrmVersion dialog(platform_, "20200717.20");
    dialog.show();
    BoxAnswerer boxes;
    dialog.findChild<QPushButton*>("BtnExeSave")->click();
    QVERIFY(dialog.downloading());
    // Escape closes the dialog mid-download and ends the download with it.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.endProgram());
    QVERIFY(!dialog.downloading());
    // The answer that arrives later changes nothing.
    QTest::qWait(3500);
    QCOMPARE(ReadBytes(Target()), std::string("old archive"));
    QVERIFY(Others(home_->path(), {"taveloPushData.zip"}).isEmpty());
    QVERIFY(boxes.texts.isEmpty());
  }
};

QTEST_MAIN(VersionDialogTest)
#include "version_dialog_qtest.moc"
