#include "app/review/ReviewTabs.h"

namespace tavelo::app {

ReviewTab::ReviewTab(ReviewTabKind kind, QWidget* parent) : QWidget(parent), kind_(kind) {}

void ReviewTab::Clear() {}

}  // namespace tavelo::app
