// The held documents' window: the list off the window's thread, release of
// the selected ones or of all behind the upload password; the tray's
// warning while any document is held.
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include "app/HeldDialog.h"
#include "app/MainWindow.h"
#include "app/ShellFixture.h"
#include "support/TempHome.h"

using namespace tavelo;
using namespace tavelo::testing;

namespace {

constexpr const char* kDb = "t_held_window";

void Exec(const std::string& sql) {
  db::OdbcDatabase database;
  database.Open(MariaDb::Server().ConnectionText(kDb));
  database.Execute(sql);
}

std::string Flags() {
  return QueryOne(kDb, "select group_concat(concat(heldCode, '=', releaseFlag) order by heldCode) from taveloHeld");
}

}  // namespace

class HeldWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void ListsAndReleasesBehindThePassword() {
    TempHome home;
    const LocalSettings local = NfkyPushDatabase(kDb);
    Exec("insert into taveloHeld (heldKind, heldCode, firstTime, lastTime, tries, platformMsg, releaseFlag) values "
         "('saleOrder', 'LS-9', '2026-01-02 08:00:00', '2026-01-03 08:00:00', 2, '药品未备案', 0), "
         "('stockIn', 'RK-1', '2026-01-01 08:00:00', '2026-01-01 08:00:00', 1, '供应商未知', 0)");
    int asked = 0;
    bool right = false;
    app::TFrmHeld window(local, [&] {
      ++asked;
      return right;
    });
    QSignalSpy loaded(&window, &app::TFrmHeld::heldLoaded);
    QVERIFY(window.busy());  // the window's thread goes on meanwhile
    QVERIFY(WaitFor([&] { return loaded.count() == 1; }));
    QCOMPARE(loaded.at(0).at(0).toInt(), 2);

    auto* table = window.findChild<QTableWidget*>("heldTable");
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 2);
    // By kind: sales, then stock-in.
    QCOMPARE(table->item(0, 0)->text(), QString("销售"));
    QCOMPARE(table->item(0, 1)->text(), QString("LS-9"));
    QCOMPARE(table->item(0, 2)->text(), QString("2026-01-02 08:00:00"));
    QCOMPARE(table->item(0, 4)->text(), QString("2"));
    QCOMPARE(table->item(0, 5)->text(), QString("药品未备案"));
    QCOMPARE(table->item(1, 0)->text(), QString("入库"));

    auto* release = window.findChild<QPushButton*>("btnHeldRelease");
    auto* releaseAll = window.findChild<QPushButton*>("btnHeldReleaseAll");
    // Nothing selected: no password asked, nothing released.
    release->click();
    QCOMPARE(asked, 0);
    // A wrong password releases nothing.
    table->selectRow(0);
    release->click();
    QCOMPARE(asked, 1);
    QVERIFY(!window.busy());
    QCOMPARE(Flags(), std::string("LS-9=0,RK-1=0"));
    // The right one releases the selected document only.
    right = true;
    release->click();
    QCOMPARE(asked, 2);
    QVERIFY(WaitFor([&] { return loaded.count() == 2; }));
    QCOMPARE(Flags(), std::string("LS-9=1,RK-1=0"));
    QVERIFY(window.findChild<QLabel*>("heldStatus")->text().startsWith("已放行 1 张单据"));
    QCOMPARE(table->item(0, 5)->text(), QString("（已放行）药品未备案"));
    releaseAll->click();
    QCOMPARE(asked, 3);
    QVERIFY(WaitFor([&] { return loaded.count() == 3; }));
    QCOMPARE(Flags(), std::string("LS-9=1,RK-1=1"));
  }

  void TheTrayWarnsWhileAnyIsHeld() {
    TempHome home;
    app::TrayIcon tray;
    const QString plain = tray.Held()->text();
    QCOMPARE(plain, QString("暂缓单据"));
    tray.SetHeldCount(3);
    QCOMPARE(tray.heldCount(), 3);
    QCOMPARE(tray.Held()->text(), QString("暂缓单据 (3)"));
    QSignalSpy opened(&tray, &app::TrayIcon::heldRequested);
    tray.Held()->trigger();
    QCOMPARE(opened.count(), 1);
    tray.SetHeldCount(-1);  // the list could not be read: shown as it was
    QCOMPARE(tray.heldCount(), 3);
    tray.SetHeldCount(0);
    QCOMPARE(tray.Held()->text(), plain);
    QCOMPARE(tray.heldCount(), 0);
  }

  void TheMainWindowShowsTheCountInItsStatusBar() {
    TempHome home;
    app::TFrmMain_tavelopushdata window;
    auto* field = window.findChild<QLabel*>("FieldHeld");
    QVERIFY(field);
    QCOMPARE(field->text(), QString(" 暂缓:0 "));
    // What the engine's worker reports after a cycle.
    emit window.engine()->worker()->heldCount(2);
    QVERIFY(WaitFor([&] { return window.heldCount() == 2; }, 5000));
    QCOMPARE(field->text(), QString(" 暂缓:2 "));
    QCOMPARE(window.tray()->heldCount(), 2);
  }
};

QTEST_MAIN(HeldWindowTest)
#include "held_window_qtest.moc"
