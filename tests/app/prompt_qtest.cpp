// The masked text prompt, the whole-number key filter and the operation
// password check.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "app/util/PromptText.h"
#include "util/Md5.h"

using tavelo::app::InstallIntegerKeyFilter;
using tavelo::app::PasswordMatches;
using tavelo::app::PromptText;

namespace {

// Acts on the prompt once it is up (it runs its own modal loop).
void WhenPromptShown(std::function<void(QDialog*)> act) {
  // PromptText blocks in its own modal loop, so the test cannot act after the call; this timer
  // polls every 10 ms from inside that loop instead. It has no parent and removes itself with
  // deleteLater once it has fired on the dialog.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // Until the active modal widget is a visible QDialog named "PromptText", the tick returns and
    // polling goes on, so the action never runs against some other window.
    if (!dialog || dialog->objectName() != "PromptText" || !dialog->isVisible()) return;
    // The timer is stopped before the action, because the action closes the dialog and may spin
    // the event loop; otherwise a later tick could run the action a second time.
    timer->stop();
    timer->deleteLater();
    act(dialog);
  });
  timer->start(10);
}

// Key presses carrying each character, as a keyboard or an input method sends them.
void TypeText(QWidget* widget, const QString& text) {
  for (QChar c : text) {
    // The key code is Qt::Key_unknown and only the event text carries the character. A filter
    // therefore has to judge the text, which is also how composed or full-width characters arrive.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

QLineEdit* EditOf(QDialog* dialog) { return dialog->findChild<QLineEdit*>("promptEdit"); }

}  // namespace

class PromptTest : public QObject {
  Q_OBJECT

 private slots:
  void AnswersAsTheUserLeavesIt_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how");  // ok, enter, cancel, escape
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("value");
    // The start text is selected: typing replaces it.
    QTest::newRow("OK keeps blanks") << "old" << "  58 02 73  " << "ok" << true << "  58 02 73  ";
    QTest::newRow("Enter is OK") << "" << "917408" << "enter" << true << "917408";
    QTest::newRow("OK on the start text") << "keep me" << "" << "ok" << true << "keep me";
    QTest::newRow("Cancel") << "old" << "580273" << "cancel" << false << "old";
    QTest::newRow("Esc") << "old" << "580273" << "escape" << false << "old";
    // Of 300 typed characters only 255 reach the text, so the edit caps its length at 255.
    QTest::newRow("255 at most") << "" << QString(300, 'x') << "ok" << true << QString(255, 'x');
  }

  void AnswersAsTheUserLeavesIt() {
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(bool, confirmed);
    QFETCH(QString, value);

    QString shown, title, prompt;
    bool masked = false;
    // The lambda captures by reference. This is sound because it runs inside PromptText's loop,
    // before PromptText returns, while these locals still exist.
    WhenPromptShown([&](QDialog* dialog) {
      QLineEdit* edit = EditOf(dialog);
      title = dialog->windowTitle();
      prompt = dialog->findChild<QLabel*>("promptLabel")->text();
      masked = edit->echoMode() == QLineEdit::Password;
      if (!typed.isEmpty()) QTest::keyClicks(edit, typed);
      // displayText is read before the dialog closes, so it shows the masked form of what is on
      // screen.
      shown = edit->displayText();
      if (how == "ok") dialog->findChild<QPushButton*>("promptOk")->click();
      else if (how == "cancel") dialog->findChild<QPushButton*>("promptCancel")->click();
      else QTest::keyClick(edit, how == "enter" ? Qt::Key_Return : Qt::Key_Escape);
    });
    // text goes in and comes out. It holds the start value going in; a confirmed prompt replaces
    // it, and a cancelled one leaves it as the start value.
    QString text = start;
    QCOMPARE(PromptText(nullptr, "系统设置", "输入操作密码：", text), confirmed);
    QCOMPARE(text, value);
    QCOMPARE(title, QString("系统设置"));
    QCOMPARE(prompt, QString("输入操作密码："));
    QVERIFY(masked);
    // One "#" per character on the screen, never the text itself.
    const QString inEdit = typed.isEmpty() ? start : typed.left(255);
    QCOMPARE(shown, QString(inEdit.size(), '#'));
  }

  void IntegerFieldKeepsDigits_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted");  // at the end, after typing
    QTest::addColumn<QString>("result");
    QTest::newRow("letters and minus typed") << "12a-3" << "" << "123";
    QTest::newRow("decimal point and blank typed") << "4.5 6" << "" << "456";
    // The full-width digit is dropped, so only the ASCII digits 0 to 9 pass the filter.
    QTest::newRow("full-width digit typed") << "7８9" << "" << "79";
    // The paste is appended to what was typed: "1" plus the digits of "2x3-4.5" makes "12345".
    QTest::newRow("pasted text keeps its digits") << "1" << "2x3-4.5" << "12345";
    QTest::newRow("pasted text without digits") << "30" << "abc" << "30";
  }

  void IntegerFieldKeepsDigits() {
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, result);
    QLineEdit edit;
    InstallIntegerKeyFilter(&edit);
    TypeText(&edit, typed);
    if (!pasted.isEmpty()) {
      QApplication::clipboard()->setText(pasted);
      // The paste goes through the edit's own Paste shortcut, so pasted text is filtered as well
      // as typed keys.
      QTest::keySequence(&edit, QKeySequence::Paste);
    }
    QCOMPARE(edit.text(), result);
  }

  void IntegerFieldTakesControlKeysAndKeepsTheCursor() {
    QLineEdit edit;
    InstallIntegerKeyFilter(&edit);
    QTest::keyClicks(&edit, "1234");
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), QString("123"));
    QTest::keyClick(&edit, Qt::Key_Left);
    QTest::keyClick(&edit, Qt::Key_Left);  // between 1 and 2
    QApplication::clipboard()->setText("9-9");
    // The cursor sits at 1, between 1 and 2. Of "9-9" only "99" is kept, giving "1"+"99"+"23" =
    // "19923", and the cursor ends at 1+2 = 3.
    edit.paste();
    QCOMPARE(edit.text(), QString("19923"));
    QCOMPARE(edit.cursorPosition(), 3);  // after the pasted digits
    // Delete removes the character after the cursor, the '2' at position 3, so "19923" becomes
    // "1993".
    QTest::keyClick(&edit, Qt::Key_Delete);
    QCOMPARE(edit.text(), QString("1993"));
  }

  void PasswordCheck_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("digest");
    QTest::addColumn<bool>("matches");
    const QString digest = QString::fromStdString(tavelo::Md5Hex("580273"));
    QTest::newRow("right") << "580273" << digest << true;
    // The entry is trimmed of leading and trailing blanks and tabs before hashing, and the digest
    // is compared without regard to case.
    QTest::newRow("blank-padded") << "  580273 " << digest << true;
    QTest::newRow("tab after") << "580273\t" << digest << true;
    QTest::newRow("upper-case digest") << "580273" << digest.toUpper() << true;
    QTest::newRow("wrong") << "580274" << digest << false;
    // Only the ends are trimmed, so an inner blank changes the hash and the entry fails.
    QTest::newRow("inner blank") << "580 273" << digest << false;
    QTest::newRow("nothing typed") << "" << digest << false;
    // An empty entry never matches, even when a digest is set, and neither does an empty digest.
    QTest::newRow("no digest configured") << "" << "" << false;
    // A digest one character short fails, so the whole 32-character hex text must match.
    QTest::newRow("digest cut short") << "580273" << digest.left(31) << false;
  }

  void PasswordCheck() {
    QFETCH(QString, entry);
    QFETCH(QString, digest);
    QFETCH(bool, matches);
    QCOMPARE(PasswordMatches(entry, digest.toStdString()), matches);
  }
};

QTEST_MAIN(PromptTest)
#include "prompt_qtest.moc"
