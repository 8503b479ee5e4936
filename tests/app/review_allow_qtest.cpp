// Allow editing in the review grids: a ticked catalogue row is allowed in the
// database (read back), a refused row keeps its box off and its date empty,
// the header box goes over every row, nothing changes with the edit box off,
// a failed save puts the box back; the pharmacy grid on a recorded SQL
// Server connection.
#include <QCheckBox>
#include <QLineEdit>

#include "app/ReviewTestSupport.h"
#include "engine/EngineFakes.h"
#include "model/SqlText.h"

namespace tavelo::app {

using tavelo::testing::Find;
using tavelo::testing::Messages;
using tavelo::testing::RecordingDatabase;
using tavelo::testing::ReviewDatabase;
using tavelo::testing::SearchAndWait;
using tavelo::testing::WaitForSaves;

namespace {

// The tab's connection in front of a recording database the test keeps.
class ForwardingDatabase final : public db::Database {
 public:
  // Every call is passed straight to the shared recording database. The tab's factory can
  // therefore hand out a new owned connection each time, while the test keeps the shared pointer
  // and reads back every statement sent.
  explicit ForwardingDatabase(std::shared_ptr<RecordingDatabase> inner) : inner_(std::move(inner)) {}
  void Open(const std::string& text) override { inner_->Open(text); }
  void Close() override { inner_->Close(); }
  bool IsOpen() const override { return inner_->IsOpen(); }
  db::Rows Query(const std::string& sql) override { return inner_->Query(sql); }
  long long Execute(const std::string& sql) override { return inner_->Execute(sql); }
  void BeginTransaction() override { inner_->BeginTransaction(); }
  void Commit() override { inner_->Commit(); }
  void Rollback() override { inner_->Rollback(); }
  bool InTransaction() const override { return inner_->InTransaction(); }

 private:
  std::shared_ptr<RecordingDatabase> inner_;
};

// Today's date in the yyyy-MM-dd form that the catalogue's allow column shows after a save.
QString Today() { return QDate::currentDate().toString("yyyy-MM-dd"); }

}  // namespace

class ReviewAllow : public QObject {
  Q_OBJECT

 private:
  // A fresh database is made for each test in init and dropped in cleanup.
  std::unique_ptr<ReviewDatabase> db_;
  std::unique_ptr<ReviewTab> tab_;

  // The catalogue in edit mode with every ERP good, shown on screen.
  void OpenCatalogue(bool selected = false) {
    // A catalogue tab is built on the review database's ERP. It is shown and exposed so that
    // visualRect gives real cell positions for the mouse clicks.
    tab_ = std::make_unique<ReviewTab>(ReviewTabKind::Catalogue);
    tab_->SetErp(db_->erp, {});
    tab_->resize(1200, 500);
    tab_->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab_.get()));
    // With the edit box on, the check column takes clicks. The select box is set to the argument's
    // value before searching.
    Find<QCheckBox>(*tab_, "ckb_edit")->setChecked(true);
    Find<QCheckBox>(*tab_, "ckb_select")->setChecked(selected);
    QVERIFY(SearchAndWait(*tab_));
  }

  // Finds a code by scanning column 4's shown text over the data rows. An absent code ends the
  // test through qFatal.
  int RowOf(const QString& code) const {
    for (int row = 0; row < tab_->model()->dataRows(); ++row)
      if (tab_->model()->ShownText(row, 4) == code) return row;
    qFatal("no row %s", qPrintable(code));
  }

  bool Checked(const QString& code) const {
    // A row counts as checked only when the check column's CheckStateRole is Qt::Checked.
    return tab_->model()->data(tab_->model()->index(RowOf(code), kReviewCheckColumn), Qt::CheckStateRole).toInt() ==
           Qt::Checked;
  }
  QString AllowDate(const QString& code) const { return tab_->model()->ShownText(RowOf(code), kReviewAllowColumn); }

  // A click on the row's check box, as the user makes it.
  void ClickBox(const QString& code) {
    ReviewGrid* grid = tab_->grid();
    const QRect cell = grid->visualRect(tab_->model()->index(RowOf(code), kReviewCheckColumn));
    // The click lands 10 px in from the cell's left edge at its vertical middle, rather than at
    // the cell's centre.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 10, cell.center().y()));
  }

  void ClickHeaderBox() {
    ReviewHeader* header = tab_->grid()->reviewHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, header->CheckBoxRect().center());
  }

  // The stored allow flag of a code, "<none>" when the log has no entry.
  std::string Flag(const std::string& code) {
    return db_->One("select allowFlag from taveloMedicine where medicineCode = " + Q(code, Dialect::MySql));
  }

 private slots:
  void init() { db_ = std::make_unique<ReviewDatabase>("t_review_allow"); }
  void cleanup() {
    // The tab goes first, so it never outlives the database it reads from.
    tab_.reset();
    db_.reset();
  }

  void TickingARowAllowsItInTheDatabase() {
    OpenCatalogue();
    QCOMPARE(Flag("G'3\\"), std::string("<none>"));
    QVERIFY(!Checked("G'3\\"));
    QCOMPARE(AllowDate("G'3\\"), QString());
    QSignalSpy status(tab_.get(), &ReviewTab::statusMessage);
    ClickBox("G'3\\");
    QVERIFY(WaitForSaves(*tab_));
    QVERIFY(Checked("G'3\\"));
    QCOMPARE(Flag("G'3\\"), std::string("1"));
    QCOMPARE(AllowDate("G'3\\"), Today());
    // After the click, the grid's current row is the clicked row.
    QCOMPARE(tab_->grid()->currentIndex().row(), RowOf("G'3\\"));

    // Unticked: withheld, dated.
    db_->database.Execute("update taveloMedicine set allowTime = '2020-01-01' where medicineCode = 'G001'");
    ClickBox("G001");
    QVERIFY(WaitForSaves(*tab_));
    QVERIFY(!Checked("G001"));
    QCOMPARE(Flag("G001"), std::string("0"));
    QCOMPARE(AllowDate("G001"), Today());
    // Complete rows are saved without any status message.
    QVERIFY(status.isEmpty());

    // A new search shows what is stored.
    QVERIFY(SearchAndWait(*tab_));
    QVERIFY(Checked("G'3\\"));
    QVERIFY(!Checked("G001"));
    QVERIFY(Checked("G002"));
  }

  void ARefusedRowKeepsItsBoxOffAndItsDateEmpty() {
    OpenCatalogue();
    QSignalSpy status(tab_.get(), &ReviewTab::statusMessage);
    // G006 has no specification; G007's unit is blanks, refused one row at a
    // time as it is by the header box.
    for (const char* code : {"G006", "G007"}) {
      // The spy is cleared for each code, so the size check counts exactly one refusal message per
      // row.
      status.clear();
      ClickBox(code);
      QVERIFY(WaitForSaves(*tab_));
      QCOMPARE(status.size(), 1);
      QCOMPARE(status.first().at(0).toString(), QString("编码、商品名、通用名、规格、生产企业、单位有为空的 不能上传！"));
      QVERIFY(!Checked(code));
      QCOMPARE(AllowDate(code), QString());
      // A refused row writes nothing: the stored flag stays absent.
      QCOMPARE(Flag(code), std::string("<none>"));
    }
  }

  void WithTheEditBoxOffNothingChanges() {
    OpenCatalogue();
    // The edit box is switched off after the search has shown the check column.
    Find<QCheckBox>(*tab_, "ckb_edit")->setChecked(false);
    // The column stays until the next search, but takes no clicks.
    QVERIFY(!tab_->grid()->isColumnHidden(kReviewCheckColumn));
    ClickBox("G'3\\");
    ClickHeaderBox();
    // There is no save to wait for, so a fixed wait passes. A pendingSaves of 0 then shows that
    // neither click queued anything.
    QTest::qWait(200);
    QCOMPARE(tab_->pendingSaves(), 0);
    QVERIFY(!Checked("G'3\\"));
    QVERIFY(!tab_->grid()->reviewHeader()->checked());
    QCOMPARE(Flag("G'3\\"), std::string("<none>"));
  }

  void TheHeaderBoxGoesOverEveryRow() {
    // Every row gets an old allowTime, so dates that stay old mark the rows the header click left
    // unsaved.
    db_->database.Execute("update taveloMedicine set allowTime = '2020-01-01 08:00:00'");
    OpenCatalogue();
    QSignalSpy status(tab_.get(), &ReviewTab::statusMessage);
    ClickHeaderBox();
    QVERIFY(tab_->grid()->reviewHeader()->checked());
    QVERIFY(WaitForSaves(*tab_));
    // Allowed: the one complete row that was off; dated: only what was saved.
    QVERIFY(Checked("G'3\\"));
    QCOMPARE(Flag("G'3\\"), std::string("1"));
    QCOMPARE(AllowDate("G'3\\"), Today());
    for (const char* code : {"G001", "G002"}) {
      QVERIFY(Checked(code));
      QCOMPARE(AllowDate(code), QString("2020-01-01"));
      // An unsaved row keeps its stored time to the second, not just its shown date.
      QCOMPARE(db_->One(std::string("select allowTime from taveloMedicine where medicineCode = '") + code + "'"),
               std::string("2020-01-01 08:00:00"));
    }
    for (const char* code : {"G006", "G007"}) {
      QVERIFY(!Checked(code));
      QCOMPARE(AllowDate(code), QString());
      QCOMPARE(Flag(code), std::string("<none>"));
    }
    QVERIFY(status.isEmpty());

    // Unticked: every row that was on is withheld.
    ClickHeaderBox();
    QVERIFY(!tab_->grid()->reviewHeader()->checked());
    QVERIFY(WaitForSaves(*tab_));
    for (const char* code : {"G'3\\", "G001", "G002"}) {
      QVERIFY(!Checked(code));
      QCOMPARE(AllowDate(code), Today());
    }
    QCOMPARE(db_->One("select count(*) from taveloMedicine where allowFlag = 1"), std::string("0"));
    // Only three rows exist in the table, because the refused G006 and G007 were never written.
    QCOMPARE(db_->One("select count(*) from taveloMedicine"), std::string("3"));
    QCOMPARE(AllowDate("G006"), QString());
  }

  void AFailedSavePutsTheBoxBack() {
    Messages messages;
    OpenCatalogue();
    // With the table dropped, the save fails. The single message names the table, the tick is
    // undone and no date is shown.
    db_->database.Execute("drop table taveloMedicine");
    ClickBox("G'3\\");
    QVERIFY(WaitForSaves(*tab_));
    QVERIFY(!Checked("G'3\\"));
    QCOMPARE(AllowDate("G'3\\"), QString());
    QCOMPARE(messages.taken.size(), std::size_t(1));
    QVERIFY2(messages.taken[0].text.contains("taveloMedicine"), qPrintable(messages.taken[0].text));
  }

  void PharmaciesOnSqlServer() {
    auto recording = std::make_shared<RecordingDatabase>();
    const std::vector<std::string> columns = {"pharmacyId", "pharmacyCode", "pharmacyName",  "pharmacyAddress",
                                              "allowFlag",  "allowTime",    "uploadFlag",    "uploadTime",
                                              "uploadNote"};
    // Only queries naming [clients] get the three pharmacy rows; every other query gets an empty
    // result. P2 has a blank address and P3 is already allowed.
    recording->answerFn = [columns](const std::string& sql) {
      if (sql.find("[clients]") == std::string::npos) return db::Rows();
      return db::Rows(columns, {{"0", "P1", "仁心药房", "厦门路1号", "0", "", "0", "", ""},
                                {"0", "P2", "无地址药房", "", "0", "", "0", "", ""},
                                {"0", "P3", "康宁药房", "福州路2号", "1", "2020-02-02 09:00:00", "1", "", ""}});
    };
    TTaveloErp erp = GetErpKind(kBusinessOrdinal);
    erp.dbIp = "server";
    erp.dbName = "erp";
    tab_ = std::make_unique<ReviewTab>(ReviewTabKind::Pharmacies);
    // Each connection the tab opens wraps the same recording, so every statement lands in one log.
    tab_->SetDatabaseFactory([recording] { return std::make_unique<ForwardingDatabase>(recording); });
    tab_->SetErp(erp, {});
    tab_->resize(1200, 400);
    tab_->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab_.get()));
    Find<QCheckBox>(*tab_, "ckb_editPharmacy")->setChecked(true);
    Find<QCheckBox>(*tab_, "ckb_selectPharmacy")->setChecked(false);
    QVERIFY(SearchAndWait(*tab_));
    QCOMPARE(tab_->model()->dataRows(), 3);
    TTaveloPharmacy all;
    all.allowFlag = "0";
    // The search must send exactly the SQL that PharmacySourceSql builds for a filter whose
    // allowFlag is "0".
    QVERIFY(recording->Queried(PharmacySourceSql(erp, all)));
    QCOMPARE(GridColumnWidth(tab_->grid(), kReviewCheckColumn), 60);

    QSignalSpy status(tab_.get(), &ReviewTab::statusMessage);
    // P2's empty address makes it refused. The message differs from the catalogue's, and no exec
    // statement is sent.
    ClickBox("P2");
    QVERIFY(WaitForSaves(*tab_));
    QCOMPARE(status.size(), 1);
    QCOMPARE(status.first().at(0).toString(), QString("编码、名称、地址有为空的 不能上传！"));
    QVERIFY(!Checked("P2"));
    QCOMPARE(AllowDate("P2"), QString());
    QVERIFY(recording->Of("exec").empty());

    // The shown date is read against two minute stamps taken before and after the save, so a
    // minute rolling over mid-save still matches.
    const QString before = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm");
    ClickBox("P1");
    QVERIFY(WaitForSaves(*tab_));
    const QString after = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm");
    QVERIFY(Checked("P1"));
    QVERIFY2(AllowDate("P1") == before || AllowDate("P1") == after, qPrintable(AllowDate("P1")));
    TTaveloPharmacy p1;
    p1.pharmacyCode = "P1";
    p1.pharmacyName = "仁心药房";
    p1.pharmacyAddress = "厦门路1号";
    p1.allowFlag = "1";
    QCOMPARE(recording->Of("exec").size(), std::size_t(1));
    // Exactly one statement is run, and it equals PharmacyAllowSql for P1 with allowFlag "1".
    QCOMPARE(recording->Of("exec")[0].sql, PharmacyAllowSql(erp, p1));

    // The header box unticked: the rows that are on are withheld and dated.
    ClickHeaderBox();  // on: nothing is off and complete
    QVERIFY(WaitForSaves(*tab_));
    // The count is still one statement, because no row was both off and complete. P3 keeps its
    // stored date.
    QCOMPARE(recording->Of("exec").size(), std::size_t(1));
    QCOMPARE(AllowDate("P3"), QString("2020-02-02"));
    ClickHeaderBox();  // off
    QVERIFY(WaitForSaves(*tab_));
    // The two new statements withhold P1 and P3. P2 was never on and is left untouched.
    QCOMPARE(recording->Of("exec").size(), std::size_t(3));
    for (const char* code : {"P1", "P3"}) {
      QVERIFY(!Checked(code));
      QCOMPARE(AllowDate(code), Today());
    }
    QCOMPARE(AllowDate("P2"), QString());
  }
};

}  // namespace tavelo::app

QTEST_MAIN(tavelo::app::ReviewAllow)
#include "review_allow_qtest.moc"
