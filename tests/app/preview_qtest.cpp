// The preview window: the uploads' first requests, on its own thread and
// connection, with nothing recorded; one body shown on demand.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <nlohmann/json.hpp>

#include "app/PreviewDialog.h"
#include "app/ShellFixture.h"
#include "support/TempHome.h"

using namespace tavelo;
using namespace tavelo::testing;

class PreviewDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void ShowsEachUploadAndOneBodyWithoutRecording() {
    TempHome home;
    const LocalSettings local = NfkyPushDatabase("t_preview_dialog");
    auto marks = [] {
      return QueryOne("t_preview_dialog",
                      "select concat((select count(*) from taveloSaleOrder), '/', "
                      "(select count(*) from t_retail_order where taveloFlag is not null and taveloFlag<>0))");
    };
    const std::string before = marks();

    app::TFrmPreview window(local);
    QSignalSpy finished(&window, &app::TFrmPreview::previewFinished);
    // The window's thread goes on while the preview runs.
    QVERIFY(window.busy());
    QVERIFY(WaitFor([&] { return finished.count() == 1; }));
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(marks(), before);

    auto* table = window.findChild<QTableWidget*>("previewTable");
    QVERIFY(table);
    // Catalogue, stock, stock-in, stock-out, sale returns, sales, and the
    // push-status check that was not asked.
    QCOMPARE(table->rowCount(), 7);
    // Each upload by its tab's caption; what has no request says why, in Chinese.
    const QStringList captions = {"药品目录", "药品库存", "药品入库", "入库退货", "销售退货", "药品销售", "推送状态"};
    const QStringList gaps = {"没有新数据", "所选ERP类型不支持此项上传", "未查询：预览不连接平台"};
    for (int row = 0; row < table->rowCount(); ++row) {
      QCOMPARE(table->item(row, 0)->text(), captions[row]);
      const bool request = row < 6 && !window.outcome().entries[row].requests.empty();
      QTableWidgetItem* note = table->item(row, 5);
      if (request)
        QVERIFY(!note);
      else
        QVERIFY2(note && gaps.contains(note->text()), qPrintable(note ? note->text() : "no note"));
    }
    QCOMPARE(table->item(5, 1)->text(), QString("pharmacy/pushPharmacyOrder"));

    table->setCurrentCell(5, 0);
    window.findChild<QPushButton*>("btnShowBody")->click();
    const std::string shown = window.findChild<QPlainTextEdit*>("previewBody")->toPlainText().toStdString();
    const std::string& sent = window.outcome().entries[5].requests.front().body;
    // The same document, members in the order they are sent.
    QCOMPARE(nlohmann::ordered_json::parse(shown).dump(), sent);
  }

  void AnUnconfiguredHomeSaysSo() {
    TempHome home;
    app::TFrmPreview window(LocalSettings{});
    QSignalSpy finished(&window, &app::TFrmPreview::previewFinished);
    QVERIFY(WaitFor([&] { return finished.count() == 1; }));
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QVERIFY(window.findChild<QLabel*>("previewStatus")->text().startsWith("预览失败"));
  }
};

QTEST_MAIN(PreviewDialogTest)
#include "preview_qtest.moc"
