// The settings wizard walked page by page against an nfky database on the
// private MariaDB server and the local platform.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "DialogTesting.h"
#include "app/settings/ConfigWizard.h"
#include "config/IniFile.h"
#include "db/OdbcDatabase.h"
#include "engine/Preparation.h"
#include "erp/NfkyFixture.h"
#include "support/MariaDb.h"
#include "support/PlatformSim.h"
#include "support/TempHome.h"
#include "util/Paths.h"
#include "util/TextCodec.h"

using tavelo::LocalSettings;
using tavelo::app::TFrmConfig_tavelopushdata;
using tavelo::testing::BoxAnswerer;
using tavelo::testing::MariaDb;
using tavelo::testing::PlatformSim;
using tavelo::testing::TempHome;
using tavelo::testing::WaitUntil;

namespace fs = std::filesystem;

namespace {

using Settings = std::map<std::string, std::string>;

// The exact texts of page one's refusal boxes, spaces included: tests compare whole box texts, so
// one changed space fails them.
constexpr const char* kNoErpKind = " 未选择 GSP的ERP类型？ 无法获取【数据库名】列表 ";
constexpr const char* kNotIntegrated = " 该选择的ERP类型？ 未完成对接，无法使用！";
constexpr const char* kNoServer = " 必须配置 服务器地址与端口（默认）！ ";
constexpr const char* kNoLogin = " 必须配置 登录用户名（默认）！ ";
constexpr const char* kNoDatabaseName = " 必须配置 数据库名称（下拉选择）！ ";
constexpr const char* kConnectFailed = " 连接数据库失败！配置错误 ";

// Everything the program wrote into its day logs, as UTF-8.
std::string DayLogs() {
  std::string all;
  // A missing log folder means nothing was logged yet, so absence checks still pass. Files come in
  // directory order, so only substring searches on the result mean anything.
  if (!fs::exists(tavelo::LogFolder())) return all;
  for (const auto& entry : fs::directory_iterator(tavelo::LogFolder()))
    all += tavelo::GbkToUtf8(tavelo::testing::ReadBytes(entry.path()));
  return all;
}

}  // namespace

// Each test function gets a fresh temporary home, platform simulator and database holding only the
// nfky schema and rows. The wizard is built inside the test, so every test starts from its
// constructor.
class ConfigWizardTest : public QObject {
  Q_OBJECT

 private:
  // The process-wide server from initTestCase, not owned here.
  MariaDb* server_ = nullptr;
  // Recreated by init before each test function and released by cleanup.
  std::unique_ptr<TempHome> home_;
  std::unique_ptr<PlatformSim> sim_;
  std::unique_ptr<tavelo::db::OdbcDatabase> database_;
  // "t_wizard_" plus the running test function's name; each data row of a data-driven test reuses
  // the same name, and init re-creates that database for every row.
  std::string name_;

  template <class W>
  static W* Get(TFrmConfig_tavelopushdata& wizard, const char* name) {
    W* widget = wizard.findChild<W*>(name);
    // qFatal ends the whole run, so a renamed objectName fails at once rather than as a null
    // dereference later.
    if (!widget) qFatal("no widget %s", name);
    return widget;
  }
  static QLineEdit* Edit(TFrmConfig_tavelopushdata& wizard, const char* name) { return Get<QLineEdit>(wizard, name); }
  static void Set(TFrmConfig_tavelopushdata& wizard, const char* name, const QString& text) {
    Edit(wizard, name)->setText(text);
  }
  static QString Focused(TFrmConfig_tavelopushdata& wizard) {
    // Empty when nothing has focus; tests use it to see which field a refusal moved the focus to.
    return wizard.focusWidget() ? wizard.focusWidget()->objectName() : QString();
  }

  // Clicks a button and, when that started a step, waits for its end.
  static bool Click(TFrmConfig_tavelopushdata& wizard, const char* button) {
    // The spy exists before the click, so a stepFinished emitted during click() itself is counted.
    QSignalSpy finished(&wizard, &TFrmConfig_tavelopushdata::stepFinished);
    Get<QPushButton>(wizard, button)->click();
    // True when no step is running, when the signal was already caught, or when it comes within 60
    // s; false only on timeout. It says nothing about whether the step succeeded, so callers check
    // boxes and pages themselves.
    return !wizard.busy() || finished.count() > 0 || finished.wait(60000);
  }

  void SelectKind(TFrmConfig_tavelopushdata& wizard, int index) {
    Get<QComboBox>(wizard, "edt_erpType")->setCurrentIndex(index);
  }

  // Page 1 filled for the test's nfky database.
  void FillPageOne(TFrmConfig_tavelopushdata& wizard) {
    // Index 3 is the mysql-odbc kind, whose server field takes an ODBC data source name rather
    // than an address (its default is "odbcMysql").
    SelectKind(wizard, 3);
    Set(wizard, "edt_dbIp", QString::fromStdString(server_->dsn()));
    // The database field is an editable combo box; setting its edit text types a name without
    // adding a list entry.
    Get<QComboBox>(wizard, "edt_dbName")->setEditText(QString::fromStdString(name_));
  }

  // Through pages 1 and 2, onto page 3.
  void ToPageThree(TFrmConfig_tavelopushdata& wizard) {
    // QVERIFY and QCOMPARE inside this helper return only from the helper: the test is marked
    // failed, but the caller goes on running.
    FillPageOne(wizard);
    QVERIFY(Click(wizard, "BtnFirst"));
    QCOMPARE(wizard.currentPage(), 1);
    QVERIFY(Click(wizard, "BtnSecond"));
    QCOMPARE(wizard.currentPage(), 2);
  }

  // The default is the simulator's own secret, the one FullWalkSavesTheSettings sees authorize.
  void FillCredentials(TFrmConfig_tavelopushdata& wizard, const char* secret = PlatformSim::kClientSecret) {
    Set(wizard, "edt_clientId", PlatformSim::kClientId);
    Set(wizard, "edt_clientSecret", secret);
    Set(wizard, "edt_pharmacyId", PlatformSim::kUserId);
  }

  // The settings table of the test's database; empty when it has none yet.
  Settings StoredSettings() {
    Settings out;
    // A query on a missing taveloConfig would fail, so the table's existence is checked first and
    // no table counts as no settings.
    const auto exists = database_->Query(
        "select count(*) from information_schema.tables where table_schema = DATABASE() and table_name = "
        "'taveloConfig'");
    if (exists.row(0)[0] == "0") return out;
    const auto rows = database_->Query("select configKey, configValue from taveloConfig");
    // A key stored twice keeps the value of the later row.
    for (std::size_t i = 0; i < rows.size(); ++i) out[rows.row(i)[0]] = rows.row(i)[1];
    return out;
  }

  // A database set up earlier: log store and stored settings.
  void SeedSettings(const Settings& values) {
    const tavelo::TTaveloErp erp = server_->NfkyErp(name_);
    // The log store is prepared first, as page 2 would do, so the settings have a table to go
    // into.
    tavelo::PrepareLogStore(*database_, erp, "2020-03-01");
    for (const auto& [key, value] : values) tavelo::SaveConfigValue(*database_, erp, key, value);
  }

 private slots:
  void initTestCase() { server_ = &MariaDb::Server(); }

  // Runs before every test function and every data row, so no test sees another's wizard files,
  // simulator requests or rows.
  void init() {
    home_ = std::make_unique<TempHome>();
    // The simulator comes before the environment variable, which takes its base URL and so must be
    // set before any wizard is built.
    sim_ = std::make_unique<PlatformSim>();
    ::setenv("TAVELO_PLATFORM_URL", sim_->baseUrl().c_str(), 1);
    name_ = std::string("t_wizard_") + QTest::currentTestFunction();
    server_->FreshDatabase(name_);
    database_ = std::make_unique<tavelo::db::OdbcDatabase>();
    database_->Open(server_->ConnectionText(name_));
    // Only the ERP's own tables and rows; the log store and settings table come from page 2 or
    // SeedSettings.
    tavelo::testing::RunAll(*database_, tavelo::testing::NfkySchema());
    tavelo::testing::RunAll(*database_, tavelo::testing::NfkyRows());
  }

  // Releases in the reverse order of init, so the database connection closes before the simulator
  // and the temporary home go.
  void cleanup() {
    database_.reset();
    sim_.reset();
    home_.reset();
  }

  void OpensOnPageOneWithEveryControl() {
    TFrmConfig_tavelopushdata wizard;
    QCOMPARE(wizard.windowTitle(), QString("系统设置"));
    QCOMPARE(wizard.size(), QSize(627, 480));
    QCOMPARE(wizard.currentPage(), 0);
    QVERIFY(!wizard.saved());
    auto* kinds = Get<QComboBox>(wizard, "edt_erpType");
    // Fifteen kinds with room for sixteen visible items, so the whole list drops down without
    // scrolling.
    QCOMPARE(kinds->count(), 15);
    QCOMPARE(kinds->currentIndex(), 0);
    QCOMPARE(kinds->itemText(3), QString("药客满GSP"));
    QCOMPARE(kinds->maxVisibleItems(), 16);
    QVERIFY(Get<QComboBox>(wizard, "edt_dbName")->isEditable());
    QVERIFY(Edit(wizard, "edt_dbType")->isReadOnly());
    QVERIFY(!Edit(wizard, "edt_initDbname")->isEnabled());
    QVERIFY(Edit(wizard, "edt_grantType")->isReadOnly());
    // Passwords and secrets never show on the screen.
    QCOMPARE(Edit(wizard, "edt_dbPwd")->echoMode(), QLineEdit::Password);
    QCOMPARE(Edit(wizard, "edt_clientSecret")->echoMode(), QLineEdit::Password);
    // Captions are compared exactly.
    const std::pair<const char*, const char*> buttons[] = {
        {"BtnDbName", "数据库列表"}, {"BtnFirst", "测试并下一步"}, {"BtnSecond", "创建并下一步"}, {"BtnThree", "保存完成"}};
    for (const auto& [name, caption] : buttons) QCOMPARE(Get<QPushButton>(wizard, name)->text(), QString(caption));
    const QStringList logs = {"药房信息表",     "药品目录日志表", "药品入库日志表", "药品入库退货表",
                              "药品销售日志表", "药品销售退货表", "药品库存日志表", "商业公司药房表",
                              "上传暂缓单据表"};
    QStringList shown;
    // The list comparison below is order-sensitive, so it also pins the order in which the wizard
    // creates the log-table boxes.
    for (QCheckBox* box : Get<QWidget>(wizard, "logTables")->findChildren<QCheckBox*>()) {
      QVERIFY(box->isChecked());
      QVERIFY(!box->isEnabled());
      shown << box->text();
    }
    QCOMPARE(shown, logs);
  }

  // Each row is the set of defaults one kind fills in. Row "none" (index 0) blanks everything
  // except the server address, and "windows" means the box is both ticked and enabled.
  void KindChangeFillsTheDefaults_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("dbType");
    QTest::addColumn<QString>("dbIp");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("windows");  // ticked and enabled
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("grantType");
    QTest::addColumn<QString>("initDbName");
    QTest::newRow("none") << 0 << "" << "127.0.0.1" << "" << false << "" << "" << "";
    QTest::newRow("SQL Server 2000") << 2 << "mssql2000" << "127.0.0.1" << "1433" << true << "tavelo" << "api_pharmacy"
                                     << "Med_XtdDTYD";
    QTest::newRow("SQL Server 2008") << 4 << "mssql2008" << "127.0.0.1" << "1433" << true << "tavelo" << "api_pharmacy"
                                     << "hydee";
    QTest::newRow("mysql-odbc") << 3 << "mysql-odbc" << "odbcMysql" << "3306" << false << "tavelo" << "api_pharmacy"
                                << "";
    QTest::newRow("business") << 10 << "mssql2000" << "127.0.0.1" << "1433" << true << "tavelo" << "api_business"
                              << "TSDATA";
  }

  void KindChangeFillsTheDefaults() {
    QFETCH(int, index);
    QFETCH(QString, dbType);
    QFETCH(QString, dbIp);
    QFETCH(QString, port);
    QFETCH(bool, windows);
    QFETCH(QString, user);
    QFETCH(QString, grantType);
    QFETCH(QString, initDbName);
    // The suggested database password is a setting.
    fs::create_directories(tavelo::BinFolder());
    tavelo::IniFile ini = tavelo::IniFile::Load(tavelo::BinFolder() / "FormLayout.ini");
    ini.Set("TaveloPush", "defaultDbPassword", "suggested-pw");
    ini.Save(tavelo::BinFolder() / "FormLayout.ini", true);

    TFrmConfig_tavelopushdata wizard;
    // setCurrentIndex emits no change for the index already selected, so each row starts from a
    // different kind; the mysql-odbc row starts from kind 2.
    SelectKind(wizard, index == 3 ? 2 : 3);  // start from another kind
    auto* names = Get<QComboBox>(wizard, "edt_dbName");
    // Stale list entries, a typed name, platform fields and a minute count of 45: all values the
    // kind change must clear or reset.
    names->addItems({"a", "b"});
    names->setEditText("typed");
    for (const char* field : {"edt_clientId", "edt_clientSecret", "edt_pharmacyId", "edt_pharmacyName"})
      Set(wizard, field, "old");
    Set(wizard, "edt_minuteCount", "45");

    SelectKind(wizard, index);
    QCOMPARE(Edit(wizard, "edt_dbType")->text(), dbType);
    QCOMPARE(Edit(wizard, "edt_dbIp")->text(), dbIp);
    QCOMPARE(Edit(wizard, "edt_dbPort")->text(), port);
    auto* windowsBox = Get<QCheckBox>(wizard, "edt_dbLoginType");
    QCOMPARE(windowsBox->isChecked(), windows);
    QCOMPARE(windowsBox->isEnabled(), windows);
    QCOMPARE(Edit(wizard, "edt_dbUser")->text(), user);
    // Kind 0 gets no password, while every other kind gets the one from the ini file.
    QCOMPARE(Edit(wizard, "edt_dbPwd")->text(), index == 0 ? QString() : QString("suggested-pw"));
    QCOMPARE(Edit(wizard, "edt_grantType")->text(), grantType);
    QCOMPARE(Edit(wizard, "edt_initDbname")->text(), initDbName);
    QCOMPARE(names->currentText(), QString());
    // For kind 0 only the edit text is checked, not the list.
    if (index != 0) QCOMPARE(names->count(), 0);
    for (const char* field : {"edt_clientId", "edt_clientSecret", "edt_pharmacyId", "edt_pharmacyName"})
      QCOMPARE(Edit(wizard, field)->text(), QString());
    // 180 replaces the 45 typed above, whichever kind is chosen.
    QCOMPARE(Edit(wizard, "edt_minuteCount")->text(), QString("180"));
  }

  void PageOneRefusesInTheWizardsOrder() {
    TFrmConfig_tavelopushdata wizard;
    wizard.show();
    // Created after show(); it polls every 10 ms and clicks Ok on each box it finds.
    BoxAnswerer boxes;
    struct Step {
      std::function<void()> change;
      const char* message;
      const char* focus;  // empty: not checked
    };
    const QString dsn = QString::fromStdString(server_->dsn());
    // The changes build on each other: each step fixes the previous refusal and breaks the next
    // check. A server of two spaces counts as missing, and the last step reaches the connection
    // attempt with a data source that does not exist.
    const std::vector<Step> steps = {
        {[] {}, kNoErpKind, "edt_erpType"},
        {[&] { SelectKind(wizard, 1); }, kNotIntegrated, "edt_erpType"},
        {[&] { SelectKind(wizard, 9); }, kNotIntegrated, "edt_erpType"},
        {[&] { SelectKind(wizard, 3); Set(wizard, "edt_dbIp", "  "); }, kNoServer, "edt_dbIp"},
        {[&] { Set(wizard, "edt_dbIp", dsn); Set(wizard, "edt_dbUser", ""); }, kNoLogin, "edt_dbUser"},
        {[&] { Set(wizard, "edt_dbUser", "tavelo"); }, kNoDatabaseName, "edt_dbName"},
        {[&] { Get<QComboBox>(wizard, "edt_dbName")->setEditText("x"); Set(wizard, "edt_dbIp", "no-such-dsn"); },
         kConnectFailed, ""},
    };
    for (const Step& step : steps) {
      step.change();
      // Cleared before each click, so the comparison sees only this click's boxes.
      boxes.texts.clear();
      boxes.details.clear();
      QVERIFY(Click(wizard, "BtnFirst"));
      QCOMPARE(boxes.texts, QStringList{step.message});
      // The connection step has an empty focus entry, so its focus is not checked.
      if (*step.focus) QCOMPARE(Focused(wizard), QString(step.focus));
      QCOMPARE(wizard.currentPage(), 0);
    }
    // A failed connection also shows what the driver said.
    QVERIFY(!boxes.details.at(0).isEmpty());
    // Right data source, wrong database.
    Set(wizard, "edt_dbIp", dsn);
    // A valid data source with a nonexistent database gives the same refusal as a bad data source.
    Get<QComboBox>(wizard, "edt_dbName")->setEditText("no_such_database");
    boxes.texts.clear();
    QVERIFY(Click(wizard, "BtnFirst"));
    QCOMPARE(boxes.texts, QStringList{kConnectFailed});
    QCOMPARE(wizard.currentPage(), 0);
    // Nothing was prepared on the way.
    QVERIFY(StoredSettings().empty());
  }

  void DatabaseListButton() {
    TFrmConfig_tavelopushdata wizard;
    wizard.show();
    BoxAnswerer boxes;
    auto* names = Get<QComboBox>(wizard, "edt_dbName");
    // Three refusals in a row: no kind, an empty server, then a blank user with a bad data source.
    // Each click adds one box to the list compared below.
    QVERIFY(Click(wizard, "BtnDbName"));
    SelectKind(wizard, 3);
    Set(wizard, "edt_dbIp", "");
    QVERIFY(Click(wizard, "BtnDbName"));
    Set(wizard, "edt_dbIp", "no-such-dsn");
    Set(wizard, "edt_dbUser", "");
    QVERIFY(Click(wizard, "BtnDbName"));
    QCOMPARE(boxes.texts, (QStringList{kNoErpKind, kNoServer, kNoLogin}));
    QCOMPARE(Focused(wizard), QString("edt_dbUser"));

    // A failed connection leaves the list as it was.
    Set(wizard, "edt_dbUser", "tavelo");
    // An entry the failed connection below must leave alone.
    names->addItem("kept");
    boxes.texts.clear();
    QVERIFY(Click(wizard, "BtnDbName"));
    QCOMPARE(boxes.texts, QStringList{kConnectFailed});
    // Details were not cleared since the first refusals, so last() is the connection failure's
    // informative text.
    QVERIFY(!boxes.details.last().isEmpty());
    QCOMPARE(names->count(), 1);

    // The test's data source names no database of its own.
    Set(wizard, "edt_dbIp", QString::fromStdString(server_->dsn()));
    boxes.texts.clear();
    QVERIFY(Click(wizard, "BtnDbName"));
    // With the test's data source the connection succeeds but names no database. Unlike the failed
    // connection, this clears the list.
    QCOMPARE(boxes.texts, QStringList{"odbcMysql 未指定默认数据库！"});
    QCOMPARE(names->count(), 0);
  }

  void FullWalkSavesTheSettings() {
    TFrmConfig_tavelopushdata wizard;
    wizard.show();
    BoxAnswerer boxes;
    // Page 2 ran here, so the log store exists.
    ToPageThree(wizard);
    // Arriving on page 3 puts the focus on the pharmacy id field.
    QCOMPARE(Focused(wizard), QString("edt_pharmacyId"));
    // Page 2 made the log store and retired the sale before the start date.
    QCOMPARE(database_->Query("select taveloFlag from t_retail_order where id = 301").row(0)[0], std::string("-1"));
    // Page 2 creates the settings table but stores nothing in it.
    QVERIFY(StoredSettings().empty());
    QCOMPARE(Edit(wizard, "edt_minuteCount")->text(), QString("180"));
    QCOMPARE(Edit(wizard, "edt_grantType")->text(), QString("api_pharmacy"));

    // Page 3's checks, in order.
    struct Step {
      std::function<void()> change;
      const char* message;
      const char* focus;
    };
    // Page 3's refusals in order, each reached by fixing the one before. A grant type of a single
    // space counts as empty.
    const std::vector<Step> steps = {
        {[] {}, "clientId 不能为空？", "edt_clientId"},
        {[&] { Set(wizard, "edt_clientId", PlatformSim::kClientId); }, "密钥 不能为空？", "edt_clientSecret"},
        {[&] { Set(wizard, "edt_clientSecret", PlatformSim::kClientSecret); }, "userId 不能为空？", "edt_pharmacyId"},
        {[&] { Set(wizard, "edt_pharmacyId", PlatformSim::kUserId); Set(wizard, "edt_grantType", " "); },
         "类型 不能为空？", "edt_grantType"},
    };
    for (const Step& step : steps) {
      step.change();
      boxes.texts.clear();
      QVERIFY(Click(wizard, "BtnThree"));
      QCOMPARE(boxes.texts, QStringList{step.message});
      QCOMPARE(Focused(wizard), QString(step.focus));
    }
    // No refusal reached the platform: the simulator saw no token request.
    QVERIFY(sim_->Requests("oauth/token").empty());

    Set(wizard, "edt_grantType", "api_pharmacy");
    Set(wizard, "edt_minuteCount", "10");
    boxes.texts.clear();
    // Passes every check, asks the simulator for a token and saves, all in one click; Click waits
    // for that step.
    QVERIFY(Click(wizard, "BtnThree"));
    QCOMPARE(boxes.texts, QStringList{});
    QVERIFY(wizard.saved());
    QVERIFY(!wizard.isVisible());
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    // The 10 typed above is stored as 60; compare RefusedAuthorizationSavesNothing, where 30 is
    // kept and 500 becomes 480.
    QCOMPARE(Edit(wizard, "edt_minuteCount")->text(), QString("60"));
    // The pharmacy name was left blank and comes back filled with the name the platform returned.
    QCOMPARE(Edit(wizard, "edt_pharmacyName")->text(), QString(PlatformSim::kUserName));

    // Stored under both the pharmacy and business keys, with the corrected minute count; the grant
    // type is not among the stored settings.
    const Settings expected = {
        {"minuteCount", "60"},
        {"clientId", PlatformSim::kClientId},
        {"clientSecret", PlatformSim::kClientSecret},
        {"pharmacyId", PlatformSim::kUserId},
        {"businessId", PlatformSim::kUserId},
        {"pharmacyName", PlatformSim::kUserName},
        {"businessName", PlatformSim::kUserName},
    };
    QCOMPARE(StoredSettings(), expected);

    // The connection settings the wizard hands back rather than storing in the database:
    // dbLoginType "1" with the Windows box unticked, and the kind's default port 3306.
    const LocalSettings saved = wizard.SavedSettings();
    QCOMPARE(saved.erpTypeId, std::string("3"));
    QCOMPARE(saved.dbLoginType, std::string("1"));
    QCOMPARE(saved.dbIp, server_->dsn());
    QCOMPARE(saved.dbPort, std::string("3306"));
    QCOMPARE(saved.dbUser, std::string("tavelo"));
    QCOMPARE(saved.dbName, name_);

    // The authorization is in the success log; the secret is in no log.
    const std::string logs = DayLogs();
    // Searched in the GBK logs after conversion to UTF-8.
    QVERIFY(logs.find("获取授权成功") != std::string::npos);
    QVERIFY(logs.find(PlatformSim::kClientSecret) == std::string::npos);
  }

  void RefusedAuthorizationSavesNothing() {
    const Settings before = {{"clientId", PlatformSim::kClientId}, {"clientSecret", "old-secret"},
                             {"pharmacyId", PlatformSim::kUserId}, {"pharmacyName", "旧药房"},
                             {"minuteCount", "45"}};
    // Seeded before the wizard is built, so page 2 finds these values already stored.
    SeedSettings(before);
    TFrmConfig_tavelopushdata wizard;
    wizard.show();
    BoxAnswerer boxes;
    ToPageThree(wizard);
    // Page 3 shows what the settings table holds.
    QCOMPARE(Edit(wizard, "edt_clientId")->text(), QString(PlatformSim::kClientId));
    QCOMPARE(Edit(wizard, "edt_clientSecret")->text(), QString("old-secret"));
    QCOMPARE(Edit(wizard, "edt_pharmacyName")->text(), QString("旧药房"));
    QCOMPARE(Edit(wizard, "edt_minuteCount")->text(), QString("45"));

    // The platform refuses the stored secret; the minute count is corrected
    // in its field all the same.
    const std::pair<const char*, const char*> minutes[] = {{"10", "60"}, {"500", "480"}, {"45", "45"}, {"", "60"},
                                                           {"30", "30"}, {"480", "480"}};
    // Each click contacts the simulator and is refused, yet the minute field is still corrected:
    // 10 and an empty field become 60, 500 becomes 480, and 45, 30 and 480 are kept.
    for (const auto& [typed, corrected] : minutes) {
      Set(wizard, "edt_minuteCount", typed);
      boxes.texts.clear();
      QVERIFY(Click(wizard, "BtnThree"));
      QCOMPARE(boxes.texts, QStringList{"客户端认证失败"});
      QCOMPARE(Edit(wizard, "edt_minuteCount")->text(), QString(corrected));
      QVERIFY(!wizard.saved());
      QVERIFY(wizard.isVisible());
      QCOMPARE(wizard.currentPage(), 2);
    }
    // None of the six attempts changed a stored value.
    QCOMPARE(StoredSettings(), before);
    QVERIFY(DayLogs().find("获取授权失败") != std::string::npos);

    // Esc with the right secret typed: closed, nothing saved.
    FillCredentials(wizard);
    // Escape closes without saving, even with the secret now correct.
    QTest::keyClick(&wizard, Qt::Key_Escape);
    QVERIFY(!wizard.isVisible());
    QVERIFY(!wizard.saved());
    QCOMPARE(StoredSettings(), before);
    // Six token requests, one per loop pass; Escape sent none.
    QCOMPARE(sim_->Requests("oauth/token").size(), std::size(minutes));
  }

  void EscapeDuringASlowAuthorization() {
    TFrmConfig_tavelopushdata wizard;
    wizard.show();
    BoxAnswerer boxes;
    ToPageThree(wizard);
    FillCredentials(wizard);
    // The simulator holds its token answer for 20 s, far longer than the close is allowed to take
    // below.
    sim_->Script({{"path", "oauth/token"}, {"mode", "delay"}, {"delayMs", 20000}});

    QSignalSpy finished(&wizard, &TFrmConfig_tavelopushdata::stepFinished);
    Get<QPushButton>(wizard, "BtnThree")->click();
    // The window is busy, not frozen: it shows so and its buttons wait.
    QVERIFY(wizard.busy());
    // While the step runs, a busy text shows and the save button is disabled.
    QVERIFY(!Get<QLabel>(wizard, "busyLabel")->text().isEmpty());
    QVERIFY(!Get<QPushButton>(wizard, "BtnThree")->isEnabled());
    // Escape is sent only once the request has reached the simulator, so the close lands in the
    // middle of the exchange.
    QVERIFY(WaitUntil([&] { return !sim_->Requests("oauth/token").empty(); }));
    QTest::qWait(200);
    QVERIFY(wizard.isVisible());

    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(&wizard, Qt::Key_Escape);
    // Closing within 10 s, half the scripted delay, shows the wizard abandoned the request rather
    // than waiting for its answer.
    QVERIFY(WaitUntil([&] { return !wizard.isVisible(); }, 10000));
    QVERIFY2(clock.elapsed() < 10000, "the exchange was not cut short");
    QVERIFY(!wizard.saved());
    // An abandoned authorization shows no box, not even a failure.
    QCOMPARE(boxes.texts, QStringList{});
    QVERIFY(StoredSettings().empty());
  }

  void EscapeOnEveryPageSavesNothing() {
    for (int page = 0; page < 3; ++page) {
      TFrmConfig_tavelopushdata wizard;
      wizard.show();
      BoxAnswerer boxes;
      FillPageOne(wizard);
      if (page >= 1) QVERIFY(Click(wizard, "BtnFirst"));
      if (page >= 2) QVERIFY(Click(wizard, "BtnSecond"));
      QCOMPARE(wizard.currentPage(), page);
      // Credentials are typed on every page to show that closing saves none of them.
      FillCredentials(wizard);
      // close() is called directly, not by pressing Escape.
      wizard.close();  // the title bar's close button
      QVERIFY(!wizard.isVisible());
      QVERIFY(!wizard.saved());
      QVERIFY(StoredSettings().empty());
    }
    // None of the three closes contacted the platform.
    QVERIFY(sim_->Requests("oauth/token").empty());
  }

  void PrefillLeavesThePlatformFieldsToPageTwo() {
    SeedSettings({{"clientId", "stored-id"}, {"clientSecret", "stored-secret"}, {"pharmacyId", "77"},
                  {"pharmacyName", "存储药房"}, {"minuteCount", "90"}});
    LocalSettings local;
    local.erpTypeId = "3";
    local.dbLoginType = "1";
    local.dbIp = server_->dsn();
    local.dbPort = "3307";
    local.dbUser = "reader";
    local.dbPwd = "pw";
    local.dbName = name_;
    // A copy taken before local changes below; the third wizard is prefilled from it.
    const LocalSettings stored = local;

    TFrmConfig_tavelopushdata wizard;
    wizard.Prefill(local, true, true);
    QCOMPARE(Get<QComboBox>(wizard, "edt_erpType")->currentIndex(), 3);
    QCOMPARE(Edit(wizard, "edt_dbType")->text(), QString("mysql-odbc"));
    QCOMPARE(Edit(wizard, "edt_dbIp")->text(), QString::fromStdString(server_->dsn()));
    QCOMPARE(Edit(wizard, "edt_dbPort")->text(), QString("3307"));
    QCOMPARE(Edit(wizard, "edt_dbUser")->text(), QString("reader"));
    QCOMPARE(Edit(wizard, "edt_dbPwd")->text(), QString("pw"));
    QCOMPARE(Get<QComboBox>(wizard, "edt_dbName")->currentText(), QString::fromStdString(name_));
    // dbLoginType "1" leaves the Windows box unticked.
    QVERIFY(!Get<QCheckBox>(wizard, "edt_dbLoginType")->isChecked());
    // The platform fields are the kind change's, also a while later: the
    // stored ones come only with page 2.
    QTest::qWait(300);
    // Although the settings table holds values, prefill leaves these fields as the kind change set
    // them, even after 300 ms of event processing.
    for (const char* name : {"edt_clientId", "edt_clientSecret", "edt_pharmacyId", "edt_pharmacyName"})
      QCOMPARE(Edit(wizard, name)->text(), QString());
    QCOMPARE(Edit(wizard, "edt_minuteCount")->text(), QString("180"));
    QCOMPARE(Edit(wizard, "edt_grantType")->text(), QString("api_pharmacy"));

    // The Windows box follows dbLoginType "0"; an ordinal that is no number is no kind.
    TFrmConfig_tavelopushdata sqlServer;
    // Kind 4 is SQL Server 2008, where the Windows box is enabled, and "0" ticks it.
    local.erpTypeId = "4";
    local.dbLoginType = "0";
    local.dbName = "";
    sqlServer.Prefill(local, true, true);
    QVERIFY(Get<QCheckBox>(sqlServer, "edt_dbLoginType")->isChecked());
    QVERIFY(Get<QCheckBox>(sqlServer, "edt_dbLoginType")->isEnabled());
    local.dbLoginType = "1";
    sqlServer.Prefill(local, true, true);
    QVERIFY(!Get<QCheckBox>(sqlServer, "edt_dbLoginType")->isChecked());
    // An ordinal that is not a number selects kind 0, which leaves the grant type empty, as in the
    // "none" data row.
    local.erpTypeId = "abc";
    sqlServer.Prefill(local, true, true);
    QCOMPARE(Get<QComboBox>(sqlServer, "edt_erpType")->currentIndex(), 0);
    QCOMPARE(Edit(sqlServer, "edt_grantType")->text(), QString());

    // A saved walk after a prefill saves the connection as shown.
    BoxAnswerer boxes;
    wizard.show();
    // Typed on page 1; page 2 then overwrites them with the stored values.
    Set(wizard, "edt_clientId", PlatformSim::kClientId);
    Set(wizard, "edt_clientSecret", PlatformSim::kClientSecret);
    Set(wizard, "edt_pharmacyId", PlatformSim::kUserId);
    QVERIFY(Click(wizard, "BtnFirst"));
    QVERIFY(Click(wizard, "BtnSecond"));
    // Page 2 read the table again.
    QCOMPARE(Edit(wizard, "edt_clientId")->text(), QString("stored-id"));
    FillCredentials(wizard);
    QVERIFY(Click(wizard, "BtnThree"));
    QCOMPARE(boxes.texts, QStringList{});
    QVERIFY(wizard.saved());
    // The port and user come from the prefill, not from the kind's defaults of 3306 and tavelo.
    QCOMPARE(wizard.SavedSettings().dbPort, std::string("3307"));
    QCOMPARE(wizard.SavedSettings().dbUser, std::string("reader"));
    // The stored minute count of 90 is kept, while the pharmacy name is replaced by the
    // platform's.
    QCOMPARE(StoredSettings().at("minuteCount"), std::string("90"));
    QCOMPARE(StoredSettings().at("pharmacyName"), std::string(PlatformSim::kUserName));

    // Opened for this database, then pointed at another whose table lacks
    // the secret and the user id: nothing of the first one carries over.
    const std::string other = name_ + "_other";
    server_->FreshDatabase(other);
    {
      // Scoped so that this connection closes before the wizard connects to the same database.
      tavelo::db::OdbcDatabase otherDb;
      otherDb.Open(server_->ConnectionText(other));
      tavelo::testing::RunAll(otherDb, tavelo::testing::NfkySchema());
      const tavelo::TTaveloErp erp = server_->NfkyErp(other);
      tavelo::PrepareLogStore(otherDb, erp, "2020-03-01");
      // Only clientId is stored in the other database.
      tavelo::SaveConfigValue(otherDb, erp, "clientId", "other-id");
    }
    TFrmConfig_tavelopushdata moved;
    // Prefilled from the untouched copy, so the first database is named until the edit below
    // switches to the other one.
    moved.Prefill(stored, true, true);
    moved.show();
    Get<QComboBox>(moved, "edt_dbName")->setEditText(QString::fromStdString(other));
    QVERIFY(Click(moved, "BtnFirst"));
    QVERIFY(Click(moved, "BtnSecond"));
    QCOMPARE(moved.currentPage(), 2);
    // Only the other database's clientId appears; the other fields are blank and the minute count
    // is the default 180, not the 90 stored in the first database.
    QCOMPARE(Edit(moved, "edt_clientId")->text(), QString("other-id"));
    for (const char* name : {"edt_clientSecret", "edt_pharmacyId", "edt_pharmacyName"})
      QCOMPARE(Edit(moved, name)->text(), QString());
    QCOMPARE(Edit(moved, "edt_minuteCount")->text(), QString("180"));
  }
};

// Builds the application object the widgets need and runs the private slots in declaration order,
// with init and cleanup around each.
QTEST_MAIN(ConfigWizardTest)
#include "config_wizard_qtest.moc"
