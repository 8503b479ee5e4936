// The main window: its parts, the function keys with their passwords, the
// fallback without a tray, and a saved settings window reloading the engine.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

#include "app/MainWindow.h"
#include "app/ShellFixture.h"
#include "app/VersionDialog.h"
#include "app/settings/ConfigWizard.h"
#include "config/IniFile.h"
#include "support/TempHome.h"
#include "util/Md5.h"
#include "util/Paths.h"
#include "util/TextCodec.h"

using namespace tavelo;
using namespace tavelo::app;
using nlohmann::ordered_json;
using tavelo::testing::PlatformSim;
using tavelo::testing::WaitFor;

namespace {

const QString kWrongPassword = QStringLiteral("密码错误！或退出重新登录");
const QString kUploadNowText = QStringLiteral(" 立即上传 马上开始。。。");

// Acts on the program's modal windows as they open, one step per window, in
// order; what it saw is kept for the checks.
class ModalScript : public QObject {
 public:
  using Step = std::function<void(QWidget*)>;
  explicit ModalScript(std::vector<Step> steps) : steps_(steps.begin(), steps.end()) {
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start(20);
  }
  bool done() const { return steps_.empty() && !running_; }
  QStringList seen;  // class name and title of each window handled

 private:
  void Poll() {
    if (running_ || steps_.empty()) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || modal->property("handledByTest").toBool()) return;
    modal->setProperty("handledByTest", true);
    seen << QString::fromLatin1(modal->metaObject()->className()) + ":" + modal->windowTitle();
    Step step = steps_.front();
    steps_.pop_front();
    running_ = true;
    step(modal);
    running_ = false;
  }
  QTimer timer_;
  std::deque<Step> steps_;
  bool running_ = false;
};

// Steps for the password prompt.
ModalScript::Step TypePassword(const QString& password, QString* title = nullptr) {
  return [password, title](QWidget* prompt) {
    if (title) *title = prompt->windowTitle();
    auto* edit = prompt->findChild<QLineEdit*>("promptEdit");
    auto* ok = prompt->findChild<QPushButton*>("promptOk");
    QVERIFY(edit && ok);
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    edit->setText(password);
    ok->click();
  };
}
ModalScript::Step CancelPrompt() {
  return [](QWidget* prompt) { QTest::keyClick(prompt, Qt::Key_Escape); };
}
// Reads a message box's text and closes it.
ModalScript::Step ReadMessage(QString* text) {
  return [text](QWidget* window) {
    auto* box = qobject_cast<QMessageBox*>(window);
    QVERIFY(box);
    *text = box->text();
    box->button(box->standardButtons() & QMessageBox::Yes ? QMessageBox::No : QMessageBox::Ok)->click();
  };
}
ModalScript::Step CloseWindow() {
  return [](QWidget* window) { window->close(); };
}

// The test server's env file (PORT, DSN, USER, PASSWORD...).
QStringList ReadEnvLines() {
  QFile file(TAVELO_TEST_DB_DIR "/env");
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split('\n');
}

QString FieldText(QWidget* window, const char* name) {
  auto* label = window->findChild<QLabel*>(name);
  return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<tavelo::testing::TempHome> home;
  std::unique_ptr<TFrmMain_tavelopushdata> window;

  void NewWindow() {
    window = std::make_unique<TFrmMain_tavelopushdata>();
    window->Start();
  }
  // Runs a key with the script for the windows it opens.
  QStringList RunKey(int key, std::vector<ModalScript::Step> steps) {
    ModalScript script(std::move(steps));
    window->FormKeyDown(key);
    WaitFor([&] { return script.done(); }, 5000);
    return script.seen;
  }

 private slots:
  // The ODBC files of the test server are chosen before anything opens ODBC.
  void initTestCase() { tavelo::testing::MariaDb::Server(); }
  void init() {
    home = std::make_unique<tavelo::testing::TempHome>();
    qputenv("TAVELO_RUN_TICK_MS", "100");
  }
  void cleanup() {
    if (window && !window->quitting()) {
      QSignalSpy ended(window.get(), &TFrmMain_tavelopushdata::ended);
      window->N3Click();
      if (ended.isEmpty()) QVERIFY(ended.wait(15000));
    }
    window.reset();
    home.reset();
  }

  // The tray's and the status bar's preview open the preview window; a
  // tab's refusal text lands in the note field.
  void previewAndTabMessages() {
    NewWindow();
    QVERIFY(window->tray()->Preview());
    QCOMPARE(window->tray()->Preview()->text(), QStringLiteral("预览"));
    bool opened = false;
    QTimer::singleShot(200, [&] {
      if (auto* modal = QApplication::activeModalWidget()) {
        opened = modal->objectName() == QStringLiteral("FrmPreview");
        modal->close();
      }
    });
    window->tray()->Preview()->trigger();
    QVERIFY(opened);

    emit window->reviewTab(ReviewTabKind::Catalogue)->statusMessage(QStringLiteral("编码为空 不能上传！"));
    QCOMPARE(FieldText(window.get(), "RzFieldStatusMsg"), QStringLiteral("编码为空 不能上传！"));
  }

  void partsAndCaptions() {
    NewWindow();
    QCOMPARE(window->windowTitle(), QStringLiteral("Tavelo推送数据"));
    QCOMPARE(window->objectName(), QStringLiteral("FrmMain_tavelopushdata"));
    auto* tabs = window->findChild<QTabWidget*>("RzPageControl1");
    QVERIFY(tabs);
    const QStringList captions = {"药品目录", "药品入库", "药品销售", "销售退货", "入库退货", "药品库存", "药房目录"};
    QCOMPARE(tabs->count(), captions.size());
    for (int i = 0; i < tabs->count(); ++i) {
      QCOMPARE(tabs->tabText(i), captions[i]);
      QCOMPARE(tabs->widget(i)->objectName(), QStringLiteral("TabSheet%1").arg(i + 1));
      QCOMPARE(tabs->isTabVisible(i), i != 6);
      // Only the pharmacies' caption is red; the others keep the style's colour.
      QCOMPARE(tabs->tabBar()->tabTextColor(i) == QColor(Qt::red), i == 6);
    }
    QCOMPARE(tabs->currentIndex(), 0);

    const struct {
      const char* field;
      const char* label;  // none: ""
      QString caption;
    } fields[] = {
        {"RzFieldStatus2", "", " F1系统设置 "},
        {"RzFieldStatus3", "", ""},
        {"RzFieldStatusVersion", "版本:", "20200717.20"},
        {"RzFieldStatus1", "连接数据", ""},
        {"RzFieldStatusTime", "上次时间", "2020-03-24 18:23  "},
    };
    for (const auto& f : fields) {
      QCOMPARE(FieldText(window.get(), f.field), f.caption);
      const QString labelName = QString::fromLatin1(f.field) + "Label";
      if (*f.label)
        QCOMPARE(FieldText(window.get(), qPrintable(labelName)), QString::fromUtf8(f.label));
      else
        QVERIFY(!window->findChild<QLabel*>(labelName));
    }
    auto* note = window->findChild<QLabel*>("RzFieldStatusMsgLabel");
    QVERIFY(note);
    QCOMPARE(note->text(), QStringLiteral("注意:"));
    QVERIFY(note->styleSheet().contains("red"));
    // The start-up sequence of an unconfigured program shows its first text.
    QVERIFY(WaitFor([&] { return FieldText(window.get(), "RzFieldStatusMsg") == QStringLiteral("初始化加载！"); }));
  }

  // F1 and F2 against the digests of the settings (defaults, or set in
  // FormLayout.ini): a wrong entry shows the message and nothing else.
  void passwords_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("configured");  // password whose digest is set; empty: the defaults
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("right");
    QTest::newRow("F1 default right") << int(Qt::Key_F1) << "" << "580273" << true;
    QTest::newRow("F1 default, blanks around") << int(Qt::Key_F1) << "" << " 580273 " << true;
    QTest::newRow("F1 default wrong") << int(Qt::Key_F1) << "" << "917408" << false;
    QTest::newRow("F1 empty entry") << int(Qt::Key_F1) << "" << "" << false;
    QTest::newRow("F1 configured right") << int(Qt::Key_F1) << "s3cret!" << "s3cret!" << true;
    QTest::newRow("F1 configured, default refused") << int(Qt::Key_F1) << "s3cret!" << "580273" << false;
    QTest::newRow("F2 default right") << int(Qt::Key_F2) << "" << "917408" << true;
    QTest::newRow("F2 default wrong") << int(Qt::Key_F2) << "" << "580273" << false;
    QTest::newRow("F2 configured right") << int(Qt::Key_F2) << "立即" << "立即" << true;
    QTest::newRow("F2 configured, default refused") << int(Qt::Key_F2) << "立即" << "917408" << false;
  }
  void passwords() {
    QFETCH(int, key);
    QFETCH(QString, configured);
    QFETCH(QString, entry);
    QFETCH(bool, right);
    if (!configured.isEmpty()) {
      std::string digest = Md5Hex(configured.toStdString());
      IniValue(kAgentSection, key == Qt::Key_F1 ? "settingsPasswordMd5" : "uploadPasswordMd5", digest, IniMode::Write);
    }
    NewWindow();
    QVERIFY(WaitFor([&] { return FieldText(window.get(), "RzFieldStatusMsg") == QStringLiteral("初始化加载！"); }));
    const QString title = key == Qt::Key_F1 ? QStringLiteral("系统设置") : QStringLiteral("立即上传");

    QString promptTitle, message;
    QSignalSpy settingsClosed(window.get(), &TFrmMain_tavelopushdata::settingsClosed);
    std::vector<ModalScript::Step> steps = {TypePassword(entry, &promptTitle)};
    if (!right)
      steps.push_back(ReadMessage(&message));
    else if (key == Qt::Key_F1)
      steps.push_back(CloseWindow());  // the settings window, closed unsaved
    const QStringList seen = RunKey(key, steps);
    QCOMPARE(promptTitle, title);
    QCOMPARE(seen.size(), int(steps.size()));
    if (!right) {
      QCOMPARE(message, kWrongPassword);
      QVERIFY(settingsClosed.isEmpty());
      QTest::qWait(300);
      QVERIFY(FieldText(window.get(), "RzFieldStatusMsg") != kUploadNowText);
    } else if (key == Qt::Key_F1) {
      QVERIFY(seen[1].startsWith("tavelo::app::TFrmConfig_tavelopushdata"));
      QCOMPARE(settingsClosed.size(), 1);
      QCOMPARE(settingsClosed[0][0].toBool(), false);
    } else {
      QVERIFY(WaitFor([&] { return FieldText(window.get(), "RzFieldStatusMsg") == kUploadNowText; }));
    }
  }

  // Cancel on the prompt: nothing follows.
  void cancelledPrompt() {
    NewWindow();
    QSignalSpy settingsClosed(window.get(), &TFrmMain_tavelopushdata::settingsClosed);
    const QStringList seen = RunKey(Qt::Key_F1, {CancelPrompt()});
    QCOMPARE(seen.size(), 1);
    QTest::qWait(200);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(settingsClosed.isEmpty());
  }

  // The first, second and version fields act as F1, F2 and F12; the keys
  // work from any widget of the window.
  void fieldClicksAndKeys() {
    NewWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    const struct {
      const char* field;
      int key;
      const char* opens;  // class and title of the window that opens
    } cases[] = {
        {"RzFieldStatus2", Qt::Key_F1, "QDialog:系统设置"},
        {"RzFieldStatus3", Qt::Key_F2, "QDialog:立即上传"},
        {"RzFieldStatusVersion", Qt::Key_F12, "tavelo::app::TFrmVersion:"},
    };
    for (const auto& c : cases) {
      // A click on the field.
      {
        ModalScript script({[](QWidget* w) {
          if (w->objectName() == "PromptText")
            CancelPrompt()(w);
          else
            w->close();
        }});
        QWidget* field = window->findChild<QLabel*>(c.field)->parentWidget();
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        QVERIFY2(WaitFor([&] { return script.done(); }, 5000), c.field);
        QCOMPARE(script.seen.size(), 1);
        QVERIFY2(script.seen[0].startsWith(QString::fromUtf8(c.opens)), qPrintable(script.seen[0]));
      }
      // The key, pressed in the tab control.
      {
        ModalScript script({[](QWidget* w) {
          if (w->objectName() == "PromptText")
            CancelPrompt()(w);
          else
            w->close();
        }});
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QWidget* target = window->findChild<QTabWidget*>("RzPageControl1");
        QTest::keyClick(target, Qt::Key(c.key));
        QVERIFY2(WaitFor([&] { return script.done(); }, 5000), c.field);
        QCOMPARE(script.seen.size(), 1);
        QVERIFY2(script.seen[0].startsWith(QString::fromUtf8(c.opens)), qPrintable(script.seen[0]));
      }
      QTest::qWait(50);
      QVERIFY(!QApplication::activeModalWidget());
    }
  }

  // Without a notification area (offscreen has none) the window is shown;
  // closing asks before quitting, and No keeps the program running.
  // N3 writes the connection settings and ends the engine.
  void withoutTrayAndQuit() {
    LocalSettings stored{"3", "1", "some-dsn", "3306", "user", "pw", "shopdb"};
    WriteLocalSettings(stored);
    NewWindow();
    QVERIFY(!window->trayMode());
    QVERIFY(window->isVisible());
    QVERIFY(window->windowState() & Qt::WindowMaximized);

    QString question;
    {
      ModalScript script({ReadMessage(&question)});
      window->close();
      QVERIFY(WaitFor([&] { return script.done(); }, 5000));
    }
    QCOMPARE(question, QStringLiteral("退出Tavelo推送数据？"));
    QVERIFY(!window->quitting());
    QVERIFY(window->isMinimized());
    // The tray menu's items (the menu exists, only the icon cannot show).
    QCOMPARE(window->tray()->N1()->text(), QStringLiteral("显示主界面"));
    QCOMPARE(window->tray()->N2()->text(), QStringLiteral("隐藏主界面"));
    QCOMPARE(window->tray()->N3()->text(), QStringLiteral("退出"));
    window->tray()->N1()->trigger();
    QVERIFY(window->isVisible());
    QVERIFY(!window->isMinimized());
    window->tray()->N2()->trigger();
    QVERIFY(window->isVisible() && window->isMinimized());  // nowhere else to go
    window->tray()->N1()->trigger();
    QVERIFY(!window->isMinimized());

    // The settings file is written from the window's fields on the way out.
    std::filesystem::remove(BinFolder() / "FormLayout.ini");
    QSignalSpy ended(window.get(), &TFrmMain_tavelopushdata::ended);
    window->tray()->N3()->trigger();
    QVERIFY(ended.wait(15000));
    QVERIFY(!window->engine()->running());
    const LocalSettings written = ReadLocalSettings();
    QCOMPARE(written.erpTypeId, stored.erpTypeId);
    QCOMPARE(written.dbIp, stored.dbIp);
    QCOMPARE(written.dbName, stored.dbName);
    QCOMPARE(written.dbPwd, stored.dbPwd);
  }

  // Widths that cannot be written when the window closes: the note field
  // and the error day log say so, and the window goes on.
  void widthsThatCannotBeSaved() {
    NewWindow();
    QVERIFY(WaitFor([&] { return FieldText(window.get(), "RzFieldStatusMsg") == QStringLiteral("初始化加载！"); }));
    // A folder where the file should be: no write can replace it.
    std::filesystem::create_directories(BinFolder() / "Gridswidth.ini");
    const QString expected = QStringLiteral("列宽未能保存到 %1（药品目录、药品入库、药品销售、销售退货、入库退货、药品库存、药房目录）")
                                 .arg(QString::fromStdString((BinFolder() / "Gridswidth.ini").string()));
    auto errorLog = [] {
      std::string all;
      if (std::filesystem::exists(LogFolder()))
        for (const auto& entry : std::filesystem::directory_iterator(LogFolder()))
          if (entry.path().filename().string().rfind("ErrorLog_", 0) == 0)
            all += GbkToUtf8(tavelo::testing::ReadBytes(entry.path()));
      return QString::fromStdString(all);
    };

    QString question;
    {
      ModalScript script({ReadMessage(&question)});
      window->close();
      QVERIFY(WaitFor([&] { return script.done(); }, 5000));
    }
    QCOMPARE(FieldText(window.get(), "RzFieldStatusMsg"), expected);
    QCOMPARE(errorLog().count(expected), 1);
    QVERIFY(!window->quitting());

    // N3 on the way out: once more in the day log.
    QSignalSpy ended(window.get(), &TFrmMain_tavelopushdata::ended);
    window->tray()->N3()->trigger();
    QVERIFY(ended.count() > 0 || ended.wait(15000));
    QCOMPARE(errorLog().count(expected), 2);
  }

  // F1, the settings window walked to its end: the window writes the new
  // settings and the engine loads them, drops its token and authorizes
  // afresh before it pushes again.
  void savedSettingsReloadTheEngine() {
    try {
      SavedSettingsReloadTheEngine();
    } catch (const std::exception& e) {
      QFAIL(e.what());
    }
  }

 private:
  void SavedSettingsReloadTheEngine() {
    PlatformSim sim({"--user-name", "新名称药房"});
    qputenv("TAVELO_PLATFORM_URL", QByteArray::fromStdString(sim.baseUrl()));
    const std::string dbName = "qt_window_saved_settings";
    LocalSettings local = tavelo::testing::NfkyPushDatabase(dbName);
    // The settings window asks for a login; the data source's own.
    for (const QString& line : ReadEnvLines()) {
      if (line.startsWith("USER=")) local.dbUser = line.mid(5).toStdString();
      if (line.startsWith("PASSWORD=")) local.dbPwd = line.mid(9).toStdString();
    }
    WriteLocalSettings(local);
    NewWindow();
    EngineWorker* worker = window->engine()->worker();
    std::vector<EngineState> loads;
    int cyclesEnded = 0;
    connect(worker, &EngineWorker::loaded, this, [&](const EngineState& s) { loads.push_back(s); });
    connect(worker, &EngineWorker::cycleEvent, this, [&](const CycleEvent& e) { cyclesEnded += !e.started; });
    QVERIFY(WaitFor([&] { return !loads.empty(); }));
    QVERIFY(loads.back().authorized);

    // A first push: the engine holds a fresh token afterwards.
    RunKey(Qt::Key_F2, {TypePassword("917408")});
    QVERIFY(WaitFor([&] { return cyclesEnded == 1; }));
    const std::string oldToken =
        tavelo::testing::HeaderOf(sim.Requests("pharmacy/pushPharmacyStock").back(), "token").value_or("");
    QVERIFY(!oldToken.empty());

    // The settings window: prefilled, tested, prepared, authorized and saved.
    QString failure;
    auto walk = [&](QWidget* w) {
      auto* wizard = qobject_cast<TFrmConfig_tavelopushdata*>(w);
      if (!wizard) {
        failure = "not the settings window: " + QString::fromLatin1(w->metaObject()->className());
        return;
      }
      auto stepTo = [&](const char* button, int page) {
        // Clicked from the event loop: a message box of the click is seen below.
        QTimer::singleShot(0, wizard->findChild<QPushButton*>(button), &QPushButton::click);
        const bool reached = WaitFor([&] {
          if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            failure = box->text() + " " + box->informativeText();
            box->close();
            return true;
          }
          return page < 0 ? !wizard->isVisible() : wizard->currentPage() == page;
        });
        if (!reached) failure = QStringLiteral("no page %1 after %2").arg(page).arg(button);
      };
      QCOMPARE(wizard->findChild<QComboBox*>("edt_dbName")->currentText(), QString::fromStdString(dbName));
      // The stored credentials come with page 2, from the database tested on page 1.
      QCOMPARE(wizard->findChild<QLineEdit*>("edt_clientId")->text(), QString());
      stepTo("BtnFirst", 1);
      if (failure.isEmpty()) stepTo("BtnSecond", 2);
      if (failure.isEmpty() && wizard->findChild<QLineEdit*>("edt_clientId")->text() != PlatformSim::kClientId)
        failure = "page 2 did not read the stored clientId";
      if (failure.isEmpty()) stepTo("BtnThree", -1);
    };
    QSignalSpy settingsClosed(window.get(), &TFrmMain_tavelopushdata::settingsClosed);
    sim.ForgetRequests();
    const std::size_t loadsBefore = loads.size();
    RunKey(Qt::Key_F1, {TypePassword("580273"), walk});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(settingsClosed.size(), 1);
    QCOMPARE(settingsClosed[0][0].toBool(), true);

    QVERIFY(WaitFor([&] { return loads.size() > loadsBefore; }));
    QVERIFY(loads.back().authorized);
    QCOMPARE(QString::fromStdString(loads.back().platform.pharmacyName), QStringLiteral("新名称药房"));
    QVERIFY(WaitFor([&] {
      return FieldText(window.get(), "RzFieldStatus1") ==
             QStringLiteral(" nfky - %1 - 新名称药房").arg(QString::fromStdString(dbName));
    }));
    QCOMPARE(ReadLocalSettings().dbName, dbName);
    // The settings window's own authorization, then the engine's.
    QVERIFY(sim.Requests("oauth/token").size() >= 2);

    RunKey(Qt::Key_F2, {TypePassword("917408")});
    QVERIFY(WaitFor([&] { return cyclesEnded == 2; }));
    const ordered_json pushes = sim.Requests("pharmacy/pushPharmacyStock");
    QVERIFY(!pushes.empty());
    const std::string newToken = tavelo::testing::HeaderOf(pushes.back(), "token").value_or("");
    QVERIFY(!newToken.empty());
    QVERIFY(newToken != oldToken);
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_qtest.moc"
