/*
 * Small input helpers: a modal prompt for a masked entry laid out in dialog units, an event filter
 * that keeps a line edit to ASCII digits, and a comparison of a trimmed entry's MD5 hex digest
 * with a stored one.
 */
#include "app/util/PromptText.h"

#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>

#include "model/SqlText.h"
#include "util/Md5.h"

namespace tavelo::app {

namespace {

// Masked entries show one "#" per character.
class HashMaskStyle : public QProxyStyle {
 public:
  // Applied only to the prompt's edit through setStyle; other widgets keep their usual mask
  // character.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '#';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

}  // namespace

bool PromptText(QWidget* parent, const QString& title, const QString& prompt, QString& value) {
  HashMaskStyle maskStyle;  // outlives the dialog below
  QDialog dialog(parent);
  dialog.setObjectName("PromptText");
  dialog.setWindowTitle(title);

  // Measured in dialog units of the dialog's font: a quarter of the average
  // letter width across, an eighth of the line height down.
  const QFontMetrics metrics(dialog.font());
  const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // Average letter width over 52 letters, quartered. If the letters measure 364 px, each is 7 px
  // and hu is 1.75, so H(164) rounds to 287 px.
  const double hu = metrics.horizontalAdvance(letters) / 52.0 / 4.0;
  // With a line height of 16 px, vu is 2 and V(8) is 16 px.
  const double vu = metrics.height() / 8.0;
  auto H = [hu](int units) { return static_cast<int>(units * hu + 0.5); };
  auto V = [vu](int units) { return static_cast<int>(units * vu + 0.5); };

  auto* label = new QLabel(prompt, &dialog);
  label->setObjectName("promptLabel");
  label->setWordWrap(true);
  // At least one line high, even for an empty prompt.
  const int labelHeight = qMax(label->heightForWidth(H(164)), metrics.height());
  label->setGeometry(H(8), V(8), H(164), labelHeight);

  auto* edit = new QLineEdit(&dialog);
  edit->setObjectName("promptEdit");
  edit->setStyle(&maskStyle);
  edit->setEchoMode(QLineEdit::Password);
  edit->setMaxLength(255);
  edit->setText(value);
  edit->selectAll();
  // bottom() is the last pixel row, so +1 is the first row below the label; the edit starts 5 px
  // under it.
  const int editTop = label->geometry().bottom() + 1 + 5;
  edit->setGeometry(H(8), editTop, H(164), edit->sizeHint().height());

  // Buttons start 15 px below the edit; the dialog's height adds a 13 px margin under them.
  const int buttonTop = edit->geometry().bottom() + 1 + 15;
  auto* ok = new QPushButton("确定", &dialog);
  ok->setObjectName("promptOk");
  ok->setDefault(true);
  ok->setGeometry(H(38), buttonTop, H(50), qMax(V(14), ok->sizeHint().height()));
  auto* cancel = new QPushButton("取消", &dialog);
  cancel->setObjectName("promptCancel");
  cancel->setAutoDefault(false);
  cancel->setGeometry(H(92), buttonTop, H(50), qMax(V(14), cancel->sizeHint().height()));
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);  // Esc rejects too

  dialog.setFixedSize(H(180), ok->geometry().bottom() + 1 + 13);
  // Centred on the parent's screen, or on the primary screen when there is no parent.
  if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
    QRect frame = dialog.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    dialog.move(frame.topLeft());
  }
  edit->setFocus();

  // On cancel, value is left as it came in.
  if (dialog.exec() != QDialog::Accepted) return false;
  value = edit->text();
  return true;
}

// Parented to the edit, so the filter is deleted with it.
IntegerKeyFilter::IntegerKeyFilter(QLineEdit* edit) : QObject(edit), edit_(edit) {
  edit->installEventFilter(this);
  // Whatever got past the keys (paste, drop, input method) loses its non-digits.
  connect(edit, &QLineEdit::textEdited, this, &IntegerKeyFilter::OnEdited);
}

QString IntegerKeyFilter::DigitsOf(const QString& text) {
  QString digits;
  for (QChar c : text)
    if (IsAsciiDigit(c)) digits += c;
  return digits;
}

bool IntegerKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl+V and the like are commands, not characters; what they insert
    // is filtered after the edit.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString text = key->text();
    for (QChar c : text)
      if (c.unicode() >= 0x20 && !IsAsciiDigit(c) && c.unicode() != 0x7f) return true;  // discarded
  }
  return QObject::eventFilter(watched, event);
}

void IntegerKeyFilter::OnEdited(const QString& text) {
  const QString digits = DigitsOf(text);
  // textEdited fires only for user edits, not for setText, so the setText below does not call this
  // again.
  if (digits == text) return;
  // Keep the cursor after the same digits it followed.
  const int cursor = DigitsOf(text.left(edit_->cursorPosition())).size();
  edit_->setText(digits);
  edit_->setCursorPosition(cursor);
}

void InstallIntegerKeyFilter(QLineEdit* edit) { new IntegerKeyFilter(edit); }

bool PasswordMatches(const QString& entry, const std::string& md5Hex) {
  const std::string typed = Md5Hex(Trim(entry.toStdString()));
  std::string stored = Trim(md5Hex);
  // Upper-case hex letters of the stored digest are lowered before the compare.
  for (char& c : stored)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  if (stored.size() != typed.size()) return false;  // the length of a digest is no secret
  // Every character is compared, with no early exit, so the time taken does not depend on where
  // the first difference lies.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < typed.size(); ++i)
    difference |= static_cast<unsigned char>(typed[i] ^ stored[i]);
  return difference == 0;
}

}  // namespace tavelo::app
