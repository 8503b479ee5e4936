// Small input helpers of the windows: the masked text prompt, the key filter
// of the whole-number fields and the operation-password check.
#pragma once

#include <QObject>
#include <QString>
#include <string>

class QLineEdit;
class QWidget;

namespace tavelo::app {

// Modal prompt with a masked entry of at most 255 characters, starting with
// value (all selected). OK (the default button) puts the entry, untrimmed,
// into value and returns true; Cancel, Esc or closing returns false and
// leaves value alone. Object names: "promptLabel", "promptEdit", "promptOk",
// "promptCancel".
bool PromptText(QWidget* parent, const QString& title, const QString& prompt, QString& value);

// Keeps a line edit to the digits 0-9: a typed character that is neither a
// digit nor a control character (backspace, tab...) is discarded, and text
// that arrives otherwise (pasted, dropped, composed) keeps only its digits.
class IntegerKeyFilter : public QObject {
  Q_OBJECT
 public:
  explicit IntegerKeyFilter(QLineEdit* edit);

  // Only the digits 0-9 of text.
  static QString DigitsOf(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnEdited(const QString& text);
  QLineEdit* edit_;
};

// Installs a filter owned by the edit.
void InstallIntegerKeyFilter(QLineEdit* edit);

// True when the MD5 digest (hex) of the trimmed entry equals md5Hex (either
// letter case); compared in constant time. An empty digest matches nothing.
bool PasswordMatches(const QString& entry, const std::string& md5Hex);

}  // namespace tavelo::app
