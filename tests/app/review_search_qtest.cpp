// The review tabs' searches on an nfky database of the private MariaDB server:
// each tab's filters, the date rule, the database kinds, the row limits and
// their messages, the widths a search sets, what a grid shows, and a search
// that runs off the window's thread and leaves the grid alone when it fails.
#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <thread>

#include "app/ReviewTestSupport.h"

namespace tavelo::app {

using tavelo::testing::Column;
using tavelo::testing::ColumnTitled;
using tavelo::testing::Find;
using tavelo::testing::MariaDb;
using tavelo::testing::Messages;
using tavelo::testing::ReviewDatabase;
using tavelo::testing::SearchAndWait;

// Qt Test runs each private slot as one test, in the order declared, between initTestCase and
// cleanupTestCase. Most tests read the shared database held in db_, so their expected rows assume
// it holds only what it was seeded with. The tests that add thousands of rows or drop a table
// build a ReviewDatabase of their own instead.
class ReviewSearch : public QObject {
  Q_OBJECT

 private:
  // Owned for the whole run. It is null before initTestCase and after cleanupTestCase, and MakeTab
  // dereferences it, so it may only be used from inside a test slot.
  std::unique_ptr<ReviewDatabase> db_;

  // The tab reads from the shared database's connection settings (the second argument left empty).
  // The returned pointer owns it, so each test's tabs are destroyed when the test returns.
  std::unique_ptr<ReviewTab> MakeTab(ReviewTabKind kind) {
    auto tab = std::make_unique<ReviewTab>(kind);
    tab->SetErp(db_->erp, {});
    tab->resize(1000, 500);
    return tab;
  }

  // Only for tabs that have a picker. findChild returns null otherwise, and Catalogue and
  // Pharmacies have none, as FilterBarsStartAsTheWindowSetsThem checks. The day must be written as
  // yyyy-MM-dd to parse.
  static void SetDate(ReviewTab& tab, const QString& day) {
    auto* picker = tab.findChild<UploadDateEdit*>();
    picker->setDate(QDate::fromString(day, "yyyy-MM-dd"));
  }

 private slots:
  // Runs once before the first test. Every expected row, code and count in the tests below comes
  // from what ReviewDatabase seeds under this name.
  void initTestCase() { db_ = std::make_unique<ReviewDatabase>("t_review_search"); }

  // The tabs here are built without SetErp, so only what construction sets up is checked, and no
  // query runs.
  void FilterBarsStartAsTheWindowSetsThem() {
    struct Expected {
      ReviewTabKind kind;
      QStringList edits;
      QStringList labels;
    };
    // Edits and labels pair by index. The document tabs' second edit keeps the name
    // edt_manufacturerN yet is labelled as a document number, and the search cases fill it with
    // document numbers.
    const QList<Expected> tabs = {
        {ReviewTabKind::Catalogue, {"edt_medicineCode", "edt_medicineName", "edt_manufacturer"},
         {"药品编码", "药品名称", "生产企业"}},
        {ReviewTabKind::StockIn, {"edt_medicineName2", "edt_manufacturer2"}, {"药品名称", "单据编号"}},
        {ReviewTabKind::Sales, {"edt_medicineName3", "edt_manufacturer3"}, {"药品名称", "单据编号"}},
        {ReviewTabKind::SaleReturns, {"edt_medicineName4", "edt_manufacturer4"}, {"药品名称", "单据编号"}},
        {ReviewTabKind::StockOut, {"edt_medicineName5", "edt_manufacturer5"}, {"药品名称", "单据编号"}},
        {ReviewTabKind::Stock, {"edt_medicineName6", "edt_manufacturer6"}, {"药品名称", "生产企业"}},
        {ReviewTabKind::Pharmacies, {"edt_pharmacyCode", "edt_pharmacyName", "edt_pharmacyAddress"},
         {"药房编码", "药房名称", "药房地址"}},
    };
    // Object names carry the tab's number from ReviewTabNumber, e.g. TabSheet1 and AdvGrid1 for
    // the tab numbered 1.
    for (const auto& t : tabs) {
      ReviewTab tab(t.kind);
      QCOMPARE(tab.objectName(), QString("TabSheet%1").arg(ReviewTabNumber(t.kind)));
      QCOMPARE(tab.grid()->objectName(), QString("AdvGrid%1").arg(ReviewTabNumber(t.kind)));
      // Each edit is only looked up; its label is found by prefixing lbl_ to the edit's name.
      for (int i = 0; i < t.edits.size(); ++i) {
        Find<QLineEdit>(tab, t.edits[i].toUtf8());
        QCOMPARE(Find<QLabel>(tab, ("lbl_" + t.edits[i]).toUtf8())->text(), t.labels[i]);
      }
      auto* picker = tab.findChild<UploadDateEdit*>();
      // Only Catalogue and Pharmacies lack an upload-date picker; every other kind must have one.
      const bool dated = t.kind != ReviewTabKind::Catalogue && t.kind != ReviewTabKind::Pharmacies;
      QCOMPARE(picker != nullptr, dated);
      if (picker) {
        // The picker starts on today's date, so this check follows the clock of the machine
        // running it.
        QCOMPARE(picker->DayText(), QDate::currentDate().toString("yyyy-MM-dd"));
        QCOMPARE(picker->displayFormat(), QString("yyyy-MM-dd"));
      }
      QCOMPARE(Find<QPushButton>(tab, QString("SBtnSearch%1").arg(ReviewTabNumber(t.kind)).toUtf8())->text(),
               QString("查询"));
      QCOMPARE(Find<QPushButton>(tab, QString("SBtnClear%1").arg(ReviewTabNumber(t.kind)).toUtf8())->text(),
               QString("清空"));
      // An empty grid: one empty row numbered 1, the footer counting none.
      QCOMPARE(tab.model()->rowCount(), 1);
      QCOMPARE(tab.model()->dataRows(), 0);
      // The placeholder row still shows row number 1 although dataRows is 0.
      QCOMPARE(tab.model()->data(tab.model()->index(0, kReviewNumberColumn)).toString(), QString("1"));
      QCOMPARE(tab.grid()->footer()->Text(kReviewFooterLabelColumn), QString("合计:"));
    }
    // The defaults differ by box: edit starts off and select starts on. The colour checks only
    // look for a colour word inside the style sheet.
    ReviewTab catalogue(ReviewTabKind::Catalogue);
    auto* edit = Find<QCheckBox>(catalogue, "ckb_edit");
    auto* selected = Find<QCheckBox>(catalogue, "ckb_select");
    QCOMPARE(edit->text(), QString("编辑"));
    QVERIFY(!edit->isChecked());
    QVERIFY(edit->styleSheet().contains("red"));
    QCOMPARE(selected->text(), QString("已选"));
    QVERIFY(selected->isChecked());
    QVERIFY(selected->styleSheet().contains("blue"));
    ReviewTab stock(ReviewTabKind::Stock);
    auto* current = Find<QCheckBox>(stock, "ckb_stockUploadFlag");
    QCOMPARE(current->text(), QString("当前库存"));
    QVERIFY(!current->isChecked());
    QVERIFY(current->styleSheet().contains("red"));
    ReviewTab pharmacies(ReviewTabKind::Pharmacies);
    QVERIFY(!Find<QCheckBox>(pharmacies, "ckb_editPharmacy")->isChecked());
    QVERIFY(Find<QCheckBox>(pharmacies, "ckb_selectPharmacy")->isChecked());
  }

  // Table-driven. Each case gets a fresh tab, fills its edits and checks, sets the day unless the
  // case leaves it empty (then the picker stays on today), searches, and compares one column found
  // by title. The footer's count must equal the number of expected rows.
  void EachTabFindsWhatItsFiltersSay() {
    struct Case {
      const char* what;
      ReviewTabKind kind;
      QMap<QString, QString> edits;
      QMap<QString, bool> checks;
      QString date;
      const char* column;  // title of the column compared
      QStringList expected;
    };
    // Some expectations show rules of the search. " G002 " with spaces still finds G002. A code
    // holding a quote and a backslash comes back intact. A document number finds RK105 even from
    // 2030-01-01. A name finds G006 although selected stays checked.
    const QList<Case> cases = {
        {"catalogue", ReviewTabKind::Catalogue, {}, {}, "", "药品编码", {"G001", "G002"}},
        {"catalogue by code", ReviewTabKind::Catalogue, {{"edt_medicineCode", " G002 "}}, {}, "", "药品编码", {"G002"}},
        {"catalogue by name", ReviewTabKind::Catalogue, {{"edt_medicineName", "布洛芬"}}, {}, "", "药品编码", {"G002"}},
        {"catalogue by manufacturer", ReviewTabKind::Catalogue, {{"edt_manufacturer", "华北"}}, {}, "", "药品编码",
         {"G001"}},
        {"catalogue, edit, selected", ReviewTabKind::Catalogue, {}, {{"ckb_edit", true}}, "", "药品编码",
         {"G001", "G002"}},
        {"catalogue, edit, all goods", ReviewTabKind::Catalogue, {}, {{"ckb_edit", true}, {"ckb_select", false}}, "",
         "药品编码", {"G'3\\", "G001", "G002", "G006", "G007"}},
        {"catalogue, edit, a name beats selected", ReviewTabKind::Catalogue, {{"edt_medicineName", "无规格"}},
         {{"ckb_edit", true}}, "", "药品编码", {"G006"}},
        {"stock of a day", ReviewTabKind::Stock, {}, {}, "2020-05-01", "药品编码", {"G001", "G002"}},
        {"stock from a later day", ReviewTabKind::Stock, {}, {}, "2020-05-02", "药品编码", {}},
        {"current stock", ReviewTabKind::Stock, {{"edt_medicineName6", "阿莫"}}, {{"ckb_stockUploadFlag", true}}, "",
         "药品编码", {"G001"}},
        // The date is where the upload days start, newest uploads first.
        {"stock-in from a day", ReviewTabKind::StockIn, {}, {}, "2020-05-01", "入库单号", {"RK105", "RK102", "RK102"}},
        {"stock-in from a later day", ReviewTabKind::StockIn, {}, {}, "2020-06-01", "入库单号", {"RK105"}},
        {"stock-in by number, any day", ReviewTabKind::StockIn, {{"edt_manufacturer2", "RK105"}}, {}, "2030-01-01",
         "入库单号", {"RK105"}},
        {"stock-in by name", ReviewTabKind::StockIn, {{"edt_medicineName2", "布洛芬"}}, {}, "2020-05-01", "药品编码",
         {"G002"}},
        {"stock-out", ReviewTabKind::StockOut, {}, {}, "2020-05-01", "退货单号", {"CK202"}},
        {"sales", ReviewTabKind::Sales, {}, {}, "2020-05-01", "销售单号", {"LS302", "LS302", "LS306"}},
        {"sales by number and name", ReviewTabKind::Sales,
         {{"edt_manufacturer3", "LS302"}, {"edt_medicineName3", "布洛芬"}}, {}, "2020-01-01", "药品编码", {"G002"}},
        {"sale returns", ReviewTabKind::SaleReturns, {}, {}, "2020-05-01", "销退单号", {"LS303"}},
    };
    for (const auto& c : cases) {
      auto tab = MakeTab(c.kind);
      // QMap walks its keys in order, so the edits are filled alphabetically; only their final
      // texts matter to the search.
      for (auto it = c.edits.begin(); it != c.edits.end(); ++it)
        Find<QLineEdit>(*tab, it.key().toUtf8())->setText(it.value());
      for (auto it = c.checks.begin(); it != c.checks.end(); ++it)
        Find<QCheckBox>(*tab, it.key().toUtf8())->setChecked(it.value());
      if (!c.date.isEmpty()) SetDate(*tab, c.date);
      QVERIFY2(SearchAndWait(*tab), c.what);
      QStringList got = Column(*tab, ColumnTitled(*tab, c.column));
      // Catalogue and stock rows are sorted before the compare because the test does not fix their
      // order. Document tabs are compared in the order shown, newest upload first.
      if (c.kind == ReviewTabKind::Catalogue || c.kind == ReviewTabKind::Stock) got.sort();
      // The found column is joined into the failure text, so a mismatch shows what came back.
      QVERIFY2(got == c.expected, qPrintable(QString(c.what) + ": " + got.join(',')));
      // Which footer column holds the count depends on the tab kind, so it is asked of
      // ReviewFooterCountColumn.
      QCOMPARE(tab->grid()->footer()->Text(ReviewFooterCountColumn(tab->model()->tab())),
               QString::number(c.expected.size()));
    }
  }

  // messages gathers the texts and icons the tabs report, for the test to read back. The first
  // search on 2020-05-01 gives the same three stock-in rows as the case above.
  void ABlankDateRefusesAndLeavesTheGrid() {
    Messages messages;
    auto tab = MakeTab(ReviewTabKind::StockIn);
    SetDate(*tab, "2020-05-01");
    QVERIFY(SearchAndWait(*tab));
    QCOMPARE(tab->model()->dataRows(), 3);
    auto* picker = tab->findChild<UploadDateEdit*>();
    picker->SetBlank();
    QVERIFY(picker->IsBlank());
    QCOMPARE(picker->text().trimmed(), QString());
    // Even with a document number, which means the date is not applied.
    Find<QLineEdit>(*tab, "edt_manufacturer2")->setText("RK105");
    QSignalSpy finished(tab.get(), &ReviewTab::searchFinished);
    // Search is called directly because no search should start. The warning has already been taken
    // when it returns.
    tab->Search();
    QCOMPARE(messages.Texts(), QStringList{"起始上传日期 不能为空？"});
    QCOMPARE(messages.taken[0].icon, QMessageBox::Warning);
    QVERIFY(!tab->searching());
    // A short wait proves no searchFinished arrives late, and the grid still holds the three
    // earlier rows.
    QVERIFY(!finished.wait(300));
    QCOMPARE(tab->model()->dataRows(), 3);

    // The current stock needs no date.
    auto stock = MakeTab(ReviewTabKind::Stock);
    // With current stock checked, a blank date still searches. The message count staying at one
    // proves no second warning came.
    stock->findChild<UploadDateEdit*>()->SetBlank();
    Find<QCheckBox>(*stock, "ckb_stockUploadFlag")->setChecked(true);
    QVERIFY(SearchAndWait(*stock));
    QCOMPARE(stock->model()->dataRows(), 2);
    QCOMPARE(messages.taken.size(), std::size_t(1));
    // Delete blanks the picker from the keyboard.
    auto* stockPicker = stock->findChild<UploadDateEdit*>();
    stockPicker->setDate(QDate(2020, 5, 1));
    QTest::keyClick(stockPicker, Qt::Key_Delete);
    QVERIFY(stockPicker->IsBlank());
  }

  // Uses its own database, so the 7000 extra goods never reach the shared one. seq_1_to_7000 is
  // MariaDB's sequence table, giving codes Z00001 to Z07000, all named x.
  void TheCatalogueShowsFiveThousandOfMore() {
    ReviewDatabase big("t_review_limit");
    big.database.Execute(
        "insert into taveloMedicine(medicineCode, medicineName, medicineCommonName, allowFlag, uploadFlag) "
        "select concat('Z', lpad(seq, 5, '0')), 'x', 'x', 1, 0 from seq_1_to_7000");
    Messages messages;
    auto tab = std::make_unique<ReviewTab>(ReviewTabKind::Catalogue);
    tab->SetErp(big.erp, {});
    Find<QLineEdit>(*tab, "edt_medicineName")->setText("x");
    QVERIFY(SearchAndWait(*tab));
    QCOMPARE(tab->model()->dataRows(), 5000);
    // Column 5 is where the catalogue's footer shows its count.
    QCOMPARE(tab->grid()->footer()->Text(5), QString("5000"));
    QCOMPARE(messages.Texts(), QStringList{"返回行数为7000 只显示前5000 请增加过滤条件！"});

    // Renaming every code above Z05000 leaves exactly 5000 named x. The message still shows, so it
    // fires when the count reaches 5000, not only above it.
    big.database.Execute("update taveloMedicine set medicineName = 'y', medicineCommonName = 'y' "
                         "where medicineCode > 'Z05000'");
    messages.taken.clear();
    QVERIFY(SearchAndWait(*tab));
    QCOMPARE(tab->model()->dataRows(), 5000);
    QCOMPARE(messages.Texts(), QStringList{"返回行数为5000 只显示前5000 请增加过滤条件！"});

    // Renaming Z00001 as well leaves 4999 matches, which is under the limit, so no message is
    // shown.
    big.database.Execute("update taveloMedicine set medicineName = 'y', medicineCommonName = 'y' "
                         "where medicineCode = 'Z00001'");
    messages.taken.clear();
    QVERIFY(SearchAndWait(*tab));
    QCOMPARE(tab->model()->dataRows(), 4999);
    QCOMPARE(messages.Texts(), QStringList{});

    // The document tabs show every row and say nothing.
    big.database.Execute(
        "insert into taveloSaleOrder(sourceOrderCode, orderTime, medicineCode, unitName, uploadFlag, uploadTime) "
        "select concat('LS', seq div 3), '2020-07-01', 'G001', '盒', 1, '2020-07-01 10:00:00' from seq_1_to_6000");
    auto sales = std::make_unique<ReviewTab>(ReviewTabKind::Sales);
    sales->SetErp(big.erp, {});
    SetDate(*sales, "2020-07-01");
    QVERIFY(SearchAndWait(*sales));
    QCOMPARE(sales->model()->dataRows(), 6000);
    QCOMPARE(messages.Texts(), QStringList{});
  }

  void ThePharmacyTabStaysEmptyOnMySql() {
    Messages messages;
    auto tab = MakeTab(ReviewTabKind::Pharmacies);
    // Both edit states give no rows, the placeholder row, and no message. The check column is 60
    // wide only when editing.
    for (bool edit : {false, true}) {
      Find<QCheckBox>(*tab, "ckb_editPharmacy")->setChecked(edit);
      QVERIFY(SearchAndWait(*tab));
      QCOMPARE(tab->model()->dataRows(), 0);
      QCOMPARE(tab->model()->rowCount(), 1);
      // The search still sets its widths.
      QCOMPARE(GridColumnWidth(tab->grid(), kReviewCheckColumn), edit ? 60 : 0);
    }
    QVERIFY(messages.taken.empty());
  }

  // Every listed column is first set to 33 wide, so each expected width proves the search wrote
  // it. For example, editing the catalogue shows the check column at 60, the upload time at 90 and
  // the note at 120.
  void SearchesSetTheirWidths() {
    struct Case {
      ReviewTabKind kind;
      const char* box;
      bool on;
      QList<QPair<const char*, int>> widths;
    };
    const QList<Case> cases = {
        {ReviewTabKind::Catalogue, "ckb_edit", false, {{"全选", 0}, {"上传时间", 150}, {"提示信息", 0}}},
        {ReviewTabKind::Catalogue, "ckb_edit", true, {{"全选", 60}, {"上传时间", 90}, {"提示信息", 120}}},
        {ReviewTabKind::Stock, "ckb_stockUploadFlag", false, {{"全选", 0}, {"上传时间", 150}}},
        {ReviewTabKind::Stock, "ckb_stockUploadFlag", true, {{"全选", 0}, {"上传时间", 0}}},
    };
    for (const auto& c : cases) {
      auto tab = MakeTab(c.kind);
      // Only the stock tab has a picker here. 2020-05-01 is set so that its search finds rows.
      if (auto* picker = tab->findChild<UploadDateEdit*>()) picker->setDate(QDate(2020, 5, 1));
      // Widths the user set before are overridden.
      for (const auto& [title, width] : c.widths) SetGridColumnWidth(tab->grid(), ColumnTitled(*tab, title), 33);
      Find<QCheckBox>(*tab, c.box)->setChecked(c.on);
      QVERIFY(SearchAndWait(*tab));
      for (const auto& [title, width] : c.widths)
        QCOMPARE(GridColumnWidth(tab->grid(), ColumnTitled(*tab, title)), width);
    }
  }

  // Uses the three sale lines of 2020-05-01: two lines of LS302, then LS306.
  void GridsShowCellsByTheDisplayRules() {
    auto sales = MakeTab(ReviewTabKind::Sales);
    SetDate(*sales, "2020-05-01");
    QVERIFY(SearchAndWait(*sales));
    ReviewModel* model = sales->model();
    const int sex = ColumnTitled(*sales, "会员性别"), age = ColumnTitled(*sales, "会员年龄");
    // Stored codes are shown as words: a stored 2 shows as 女, and an age of 0 shows as empty.
    QCOMPARE(Column(*sales, sex), (QStringList{"女", "女", "男"}));
    QCOMPARE(Column(*sales, age), (QStringList{"", "", "45"}));
    // The stored cell keeps its value.
    QCOMPARE(model->data(model->index(0, sex), CellTextRole).toString(), QString("2"));
    QCOMPARE(model->data(model->index(0, age), CellTextRole).toString(), QString("0"));
    // Upload times are shown to the minute, without seconds.
    QCOMPARE(Column(*sales, ColumnTitled(*sales, "上传时间")),
             (QStringList{"2020-05-01 11:00", "2020-05-01 11:00", "2020-05-01 10:00"}));
    QCOMPARE(Column(*sales, kReviewNumberColumn), (QStringList{"1", "2", "3"}));
    // Each document's lines are a block: a line above the first line of the next.
    QCOMPARE(model->data(model->index(0, 4), BlockStartRole).toBool(), false);
    QCOMPARE(model->data(model->index(1, 9), BlockStartRole).toBool(), false);
    QCOMPARE(model->data(model->index(2, 9), BlockStartRole).toBool(), true);
    // Footer: "合计:" in column 4, the count in column 7.
    QCOMPARE(sales->grid()->footer()->Text(4), QString("合计:"));
    QCOMPARE(sales->grid()->footer()->Text(7), QString("3"));
    QCOMPARE(sales->grid()->footer()->Text(5), QString());
    // Alignment: titles centred, row numbers centred, the rest the grid's default.
    QCOMPARE(model->headerData(5, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    QCOMPARE(model->data(model->index(0, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    // An invalid value means the model sets no alignment and leaves it to the view.
    QVERIFY(!model->data(model->index(0, 5), Qt::TextAlignmentRole).isValid());
    // Field names and titles of the header rows.
    QCOMPARE(model->headerData(4, Qt::Horizontal, FieldNameRole).toString(), QString("sourceOrderCode"));
    QCOMPARE(model->headerData(4, Qt::Horizontal).toString(), QString("销售单号"));
    // Column 1 has no field name behind it.
    QCOMPARE(model->headerData(1, Qt::Horizontal, FieldNameRole).toString(), QString());
    // Hidden columns are never shown.
    for (const char* title : {"ord", "全选", "允许上传日期", "优惠金额", "上传标志", "提示信息"})
      QVERIFY2(sales->grid()->isColumnHidden(ColumnTitled(*sales, title)), title);

    // The catalogue's allow date as a day.
    auto catalogue = MakeTab(ReviewTabKind::Catalogue);
    QVERIFY(SearchAndWait(*catalogue));
    // The expected day comes from the database itself, formatted the same way, so the test does
    // not depend on the seeded time.
    const QString day = QString::fromStdString(
        db_->One("select DATE_FORMAT(allowTime,'%Y-%m-%d') from taveloMedicine where medicineCode='G001'"));
    QVERIFY(Column(*catalogue, kReviewAllowColumn).contains(day));
    QCOMPARE(catalogue->grid()->footer()->Text(5), QString("2"));
  }

  // Business mode swaps two column groups. It hides the member columns and shows the pharmacy
  // columns, with 药房名称 84 wide; turning it off reverses both.
  void TheModeHidesItsColumns() {
    auto sales = MakeTab(ReviewTabKind::Sales);
    const QStringList member = {"会员手机", "会员名称", "会员性别", "会员年龄"}, pharmacy = {"药房编码", "药房名称"};
    auto hidden = [&](const QStringList& titles) {
      QList<bool> out;
      for (const auto& t : titles) out << sales->grid()->isColumnHidden(ColumnTitled(*sales, t.toUtf8()));
      return out;
    };
    sales->SetBusinessMode(true);
    QCOMPARE(hidden(member), (QList<bool>{true, true, true, true}));
    QCOMPARE(hidden(pharmacy), (QList<bool>{false, false}));
    QCOMPARE(GridColumnWidth(sales->grid(), ColumnTitled(*sales, "药房名称")), 84);
    sales->SetBusinessMode(false);
    QCOMPARE(hidden(member), (QList<bool>{false, false, false, false}));
    QCOMPARE(hidden(pharmacy), (QList<bool>{true, true}));
    // A width the user set stays when the mode is applied again.
    SetGridColumnWidth(sales->grid(), ColumnTitled(*sales, "会员手机"), 130);
    sales->SetBusinessMode(false);
    QCOMPARE(GridColumnWidth(sales->grid(), ColumnTitled(*sales, "会员手机")), 130);
  }

  // Text of spaces alone counts as empty, so Return starts no search. With a code, Return searches
  // and only G001 comes back in column 4.
  void EnterSearchesOnlyFromAnEditWithText() {
    auto tab = MakeTab(ReviewTabKind::Catalogue);
    auto* code = Find<QLineEdit>(*tab, "edt_medicineCode");
    QSignalSpy finished(tab.get(), &ReviewTab::searchFinished);
    code->setText("   ");
    QTest::keyClick(code, Qt::Key_Return);
    QVERIFY(!tab->searching());
    QVERIFY(!finished.wait(300));
    code->setText("G001");
    QTest::keyClick(code, Qt::Key_Return);
    QVERIFY(finished.wait(20000));
    QCOMPARE(Column(*tab, 4), QStringList{"G001"});
  }

  // On the pharmacy tab, Clear empties the three edits, but the two checks keep the states the
  // test gave them.
  void ClearEmptiesEditsAndGridButNotChecksOrDate() {
    auto pharmacy = MakeTab(ReviewTabKind::Pharmacies);
    auto* edit = Find<QCheckBox>(*pharmacy, "ckb_editPharmacy");
    auto* selected = Find<QCheckBox>(*pharmacy, "ckb_selectPharmacy");
    edit->setChecked(true);
    selected->setChecked(false);
    for (const char* name : {"edt_pharmacyCode", "edt_pharmacyName", "edt_pharmacyAddress"})
      Find<QLineEdit>(*pharmacy, name)->setText("x");
    QTest::mouseClick(Find<QPushButton>(*pharmacy, "SBtnClear7"), Qt::LeftButton);
    for (const char* name : {"edt_pharmacyCode", "edt_pharmacyName", "edt_pharmacyAddress"})
      QCOMPARE(Find<QLineEdit>(*pharmacy, name)->text(), QString());
    QVERIFY(edit->isChecked());
    QVERIFY(!selected->isChecked());

    auto sales = MakeTab(ReviewTabKind::Sales);
    SetDate(*sales, "2020-05-01");
    QVERIFY(SearchAndWait(*sales));
    Find<QLineEdit>(*sales, "edt_medicineName3")->setText("阿莫");
    // After a search, Clear also empties the grid to its placeholder row and footer count of 0. It
    // keeps the day, and puts the cursor on row 0, column 4.
    QTest::mouseClick(Find<QPushButton>(*sales, "SBtnClear3"), Qt::LeftButton);
    QCOMPARE(sales->model()->dataRows(), 0);
    QCOMPARE(sales->model()->rowCount(), 1);
    QCOMPARE(sales->grid()->footer()->Text(7), QString("0"));
    QCOMPARE(Find<QLineEdit>(*sales, "edt_medicineName3")->text(), QString());
    QCOMPARE(sales->findChild<UploadDateEdit*>()->DayText(), QString("2020-05-01"));
    QCOMPARE(sales->grid()->currentIndex(), sales->model()->index(0, 4));
  }

  // A second connection takes a write lock on the catalogue table, so the tab's search blocks on
  // it. While blocked, the search is busy, the busy label is visible and the search button is
  // disabled.
  void ASearchRunsOffTheWindowsThread() {
    auto tab = MakeTab(ReviewTabKind::Catalogue);
    // Another session holds the table: the search waits for it on its own thread.
    db::OdbcDatabase locker;
    locker.Open(MariaDb::Server().ConnectionText(db_->name()));
    locker.Execute("LOCK TABLES taveloMedicine WRITE");
    QSignalSpy finished(tab.get(), &ReviewTab::searchFinished);
    tab->Search();
    QVERIFY(tab->searching());
    QVERIFY(Find<QLabel>(*tab, "lbl_searching")->isVisibleTo(tab.get()));
    QVERIFY(!Find<QPushButton>(*tab, "SBtnSearch1")->isEnabled());
    // The window's loop keeps turning meanwhile.
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);
    // QTRY_VERIFY turns the event loop while it waits, so 20 ticks of a 10 ms timer can only
    // happen if the blocked search leaves the window's thread free.
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 20, 5000);
    QVERIFY(finished.isEmpty());
    // Only once the lock is released does the search end, successfully, with the two catalogue
    // rows.
    locker.Execute("UNLOCK TABLES");
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().at(0).toBool(), true);
    QVERIFY(!tab->searching());
    QVERIFY(!Find<QLabel>(*tab, "lbl_searching")->isVisibleTo(tab.get()));
    QCOMPARE(tab->model()->dataRows(), 2);
  }

  // The first search of 2020-06-01 gives the single row RK105. After the table is dropped, the
  // search fails with one critical message that names the table, and RK105 stays on screen.
  void ADatabaseErrorShowsTheDriversTextAndKeepsTheGrid() {
    ReviewDatabase broken("t_review_broken");
    Messages messages;
    auto tab = std::make_unique<ReviewTab>(ReviewTabKind::StockIn);
    tab->SetErp(broken.erp, {});
    SetDate(*tab, "2020-06-01");
    QVERIFY(SearchAndWait(*tab));
    QCOMPARE(tab->model()->dataRows(), 1);
    broken.database.Execute("drop table taveloStockIn");
    QVERIFY(!SearchAndWait(*tab));
    QCOMPARE(messages.taken.size(), std::size_t(1));
    QVERIFY2(messages.taken[0].text.contains("taveloStockIn"), qPrintable(messages.taken[0].text));
    QCOMPARE(messages.taken[0].icon, QMessageBox::Critical);
    QCOMPARE(Column(*tab, 4), QStringList{"RK105"});

    // A connection that cannot be made: its message, the grid as it was.
    TTaveloErp nowhere = broken.erp;
    // An unreachable data source fails the same way. A second, non-empty message appears, and the
    // grid keeps RK105.
    nowhere.dbIp = "no-such-data-source";
    tab->SetErp(nowhere, {});
    QVERIFY(!SearchAndWait(*tab));
    QCOMPARE(messages.taken.size(), std::size_t(2));
    QVERIFY(!messages.taken[1].text.isEmpty());
    QCOMPARE(Column(*tab, 4), QStringList{"RK105"});
  }

  // The test has no compares of its own. The two testers fail it in QtTest mode if a search, sort,
  // Clear, check or allow-date change breaks the item model's rules.
  void TheModelPassesTheModelTester() {
    auto tab = MakeTab(ReviewTabKind::Sales);
    QAbstractItemModelTester tester(tab->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    SetDate(*tab, "2020-05-01");
    QVERIFY(SearchAndWait(*tab));
    tab->model()->sort(ColumnTitled(*tab, "药品编码"), Qt::DescendingOrder);
    tab->model()->sort(kReviewNumberColumn, Qt::AscendingOrder);
    tab->Clear();
    auto catalogue = MakeTab(ReviewTabKind::Catalogue);
    QAbstractItemModelTester tester2(catalogue->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    Find<QCheckBox>(*catalogue, "ckb_edit")->setChecked(true);
    QVERIFY(SearchAndWait(*catalogue));
    catalogue->model()->SetChecked(0, false);
    catalogue->model()->SetAllowText(0, "2020-01-01");
    catalogue->model()->sort(kReviewCheckColumn, Qt::AscendingOrder);
  }

  // Runs after the last test and releases the shared database.
  void cleanupTestCase() { db_.reset(); }
};

}  // namespace tavelo::app

// Builds the application object and runs the slots. The moc include is needed because the Q_OBJECT
// class is declared inside this .cpp file.
QTEST_MAIN(tavelo::app::ReviewSearch)
#include "review_search_qtest.moc"
