// The review tabs' tests: an nfky ERP database with a filled log store on the
// private MariaDB server, the message boxes taken instead of shown, and
// waiting for a tab's work off the window's thread.
#pragma once

#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

#include "app/review/GridHelpers.h"
#include "app/review/ReviewTabs.h"
#include "db/OdbcDatabase.h"
#include "engine/Allow.h"
#include "engine/Preparation.h"
#include "erp/NfkyFixture.h"
#include "store/UnitTaveloPlatform.h"
#include "support/MariaDb.h"

namespace tavelo::testing {

// Message boxes of the grids, in order, instead of on screen.
class Messages {
 public:
  Messages() {
    app::SetGridMessageSink([this](QWidget*, const app::GridMessage& m) { taken.push_back(m); });
  }
  ~Messages() { app::SetGridMessageSink({}); }
  QStringList Texts() const {
    QStringList out;
    for (const auto& m : taken) out << m.text;
    return out;
  }
  std::vector<app::GridMessage> taken;
};

// An nfky database: the ERP's goods and documents, a prepared log store with
// G001 and G002 allowed, and uploaded document lines of all four kinds.
// Goods 6 lacks a specification and goods 7's unit is blanks only.
class ReviewDatabase {
 public:
  explicit ReviewDatabase(const std::string& name) : name_(name) {
    MariaDb& server = MariaDb::Server();
    server.FreshDatabase(name);
    database.Open(server.ConnectionText(name));
    RunAll(database, NfkySchema());
    RunAll(database, NfkyRows());
    database.Execute("insert into t_bas_code values ('U09', 'UNIT', '  ', '')");
    database.Execute("insert into t_bas_goods values (6, 'G006', '无规格', '无规格', '', 1, 'U01', 1), "
                     "(7, 'G007', '空单位', '空单位', '1支', 1, 'U09', 1)");
    erp = server.NfkyErp(name);
    PrepareLogStore(database, erp, "2020-03-01");
    for (const char* code : {"G001", "G002"}) Allow(code);
    for (const auto& [code, qty] : std::vector<std::pair<std::string, std::string>>{{"G001", "5"}, {"G002", "2.5"}}) {
      TTaveloStock s;
      s.medicineCode = code;
      s.stockQuantity = qty;
      database.Execute(StockLogInsertSql(erp, s));
    }
    Line<TTaveloStockIn>(StockInLogInsertSql, "RK102", "G001", "阿莫西林胶囊");
    Line<TTaveloStockIn>(StockInLogInsertSql, "RK102", "G002", "布洛芬");
    Line<TTaveloStockIn>(StockInLogInsertSql, "RK105", "G001", "阿莫西林胶囊");
    Line<TTaveloStockOut>(StockOutLogInsertSql, "CK202", "G001", "阿莫西林胶囊");
    Line<TTaveloSaleOrder>(SaleOrderLogInsertSql, "LS302", "G001", "阿莫西林胶囊", "2", "0");
    Line<TTaveloSaleOrder>(SaleOrderLogInsertSql, "LS302", "G002", "布洛芬", "2", "0");
    Line<TTaveloSaleOrder>(SaleOrderLogInsertSql, "LS306", "G001", "阿莫西林胶囊", "1", "45");
    Line<TTaveloSaleOrderReturned>(SaleOrderReturnedLogInsertSql, "LS303", "G001", "阿莫西林胶囊");
    for (const char* table :
         {"taveloStock", "taveloStockIn", "taveloStockOut", "taveloSaleOrder", "taveloSaleOrderReturned"})
      database.Execute(std::string("update ") + table + " set uploadTime = '2020-05-01 10:00:00'");
    database.Execute("update taveloStockIn set uploadTime = '2020-06-01 09:30:00' where sourceOrderCode = 'RK105'");
    // Sale lines in the order a search returns them: LS302's two lines, then LS306.
    database.Execute("update taveloSaleOrder set uploadTime = '2020-05-01 11:00:00' where sourceOrderCode = 'LS302'");
  }

  void Allow(const std::string& code) {
    TTaveloMedicine filter;
    filter.medicineCode = code;
    SetMedicineAllowed(database, erp, MedicineSourceRows(database, erp, filter).at(0), true);
  }

  std::string One(const std::string& sql) {
    const db::Rows rows = database.Query(sql);
    return rows.empty() ? std::string("<none>") : rows.row(0).at(0);
  }

  const std::string& name() const { return name_; }

  db::OdbcDatabase database;
  TTaveloErp erp;

 private:
  template <class R>
  void Line(std::string (*build)(TTaveloErp, R), const std::string& document, const std::string& code,
            const std::string& name, const std::string& sex = "", const std::string& age = "") {
    R r;
    r.sourceOrderCode = document;
    r.orderTime = "2020-04-01 08:00:00";
    r.orderAmount = r.couponAmount = r.payAmount = "1";
    r.itemNo = "1";
    r.medicineCode = code;
    r.medicineName = r.medicineCommonName = name;
    r.quantity = r.unitPrice = r.totalPrice = "1";
    r.unitName = "盒";
    if constexpr (requires { r.patientSex; }) {
      r.patientSex = sex;
      r.patientAge = age;
    }
    database.Execute(build(erp, r));
  }

  std::string name_;
};

// Runs the tab's search and waits for its end; true when it filled the grid.
inline bool SearchAndWait(app::ReviewTab& tab, int timeoutMs = 20000) {
  QSignalSpy spy(&tab, &app::ReviewTab::searchFinished);
  tab.Search();
  if (spy.isEmpty() && !spy.wait(timeoutMs)) return false;
  return spy.first().at(0).toBool();
}

// Waits until every allow save of the tab has ended.
inline bool WaitForSaves(app::ReviewTab& tab, int timeoutMs = 20000) {
  if (tab.pendingSaves() == 0) return true;
  QSignalSpy spy(&tab, &app::ReviewTab::savesFinished);
  return spy.wait(timeoutMs);
}

// The texts of one column of the grid's data rows, as shown.
inline QStringList Column(const app::ReviewTab& tab, int column) {
  QStringList out;
  for (int row = 0; row < tab.model()->dataRows(); ++row) out << tab.model()->ShownText(row, column);
  return out;
}

inline int ColumnTitled(const app::ReviewTab& tab, const char* title) {
  return ReviewColumnTitled(tab.model()->tab(), title);
}

template <class W>
W* Find(const QWidget& parent, const char* name) {
  W* w = parent.findChild<W*>(name);
  if (!w) qFatal("no widget %s", name);
  return w;
}

}  // namespace tavelo::testing
