/*
 * Builds the program icon once from its PNG resources and wraps a notification-area icon whose
 * menu actions and clicks are passed on as request signals. The held-document count swaps the icon
 * for a warning icon and puts the count into the tool tip and the menu text. A count of zero
 * restores the normal icon, tool tip and menu text.
 */
#include "app/TrayIcon.h"

#include <QApplication>
#include <QFile>
#include <QStyle>

// Resources of the static library are registered by name, outside any namespace.
static void InitProgramResources() { Q_INIT_RESOURCE(tavelo_push); }

namespace tavelo::app {

QIcon ProgramIcon() {
  // Built on the first call and reused after that; the resources are registered first so that the
  // :/icons paths resolve.
  static const QIcon icon = [] {
    InitProgramResources();
    QIcon result;
    for (int size : {16, 32, 48, 64, 128, 256}) result.addFile(QStringLiteral(":/icons/tavelo-push-%1.png").arg(size));
    return result;
  }();
  return icon;
}

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {
  // Each menu and action gets an object name, so it can be looked up with findChild.
  menu_.setObjectName("TrayPopMenu");
  n1_ = menu_.addAction(QStringLiteral("显示主界面"));
  n1_->setObjectName("N1");
  n2_ = menu_.addAction(QStringLiteral("隐藏主界面"));
  n2_->setObjectName("N2");
  preview_ = menu_.addAction(QStringLiteral("预览"));
  preview_->setObjectName("NPreview");
  held_ = menu_.addAction(QStringLiteral("暂缓单据"));
  held_->setObjectName("NHeld");
  menu_.addSeparator();
  n3_ = menu_.addAction(QStringLiteral("退出"));
  n3_->setObjectName("N3");
  connect(n1_, &QAction::triggered, this, &TrayIcon::showRequested);
  connect(n2_, &QAction::triggered, this, &TrayIcon::hideRequested);
  connect(n3_, &QAction::triggered, this, &TrayIcon::quitRequested);
  connect(preview_, &QAction::triggered, this, &TrayIcon::previewRequested);
  connect(held_, &QAction::triggered, this, &TrayIcon::heldRequested);

  icon_.setIcon(ProgramIcon());
  icon_.setToolTip(QStringLiteral("【Tavelo推送数据】"));
  icon_.setContextMenu(&menu_);
  connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::OnActivated);
}

bool TrayIcon::Available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayIcon::Add() {
  // Showing an icon that is already visible would have no effect, so only a hidden icon is shown.
  if (!icon_.isVisible()) icon_.show();
}

void TrayIcon::Remove() { icon_.hide(); }

void TrayIcon::SetHeldCount(int count) {
  // Negative counts and repeats of the current count change nothing, so the same count reported
  // each cycle does not touch the icon again.
  if (count < 0 || count == heldCount_) return;
  heldCount_ = count;
  const QString title = QStringLiteral("【Tavelo推送数据】");
  if (count == 0) {
    icon_.setIcon(ProgramIcon());
    icon_.setToolTip(title);
    held_->setText(QStringLiteral("暂缓单据"));
    return;
  }
  // The warning icon comes from the application style, so it looks like the desktop's own warning
  // sign.
  icon_.setIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning));
  icon_.setToolTip(title + QStringLiteral("\n%1 张单据被平台拒收，暂缓上传").arg(count));
  held_->setText(QStringLiteral("暂缓单据 (%1)").arg(count));
}

void TrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
  // A double click arrives after the single click of its first press: the
  // window hides, then shows.
  if (reason == QSystemTrayIcon::Trigger) emit hideRequested();
  if (reason == QSystemTrayIcon::DoubleClick) emit showRequested();
}

}  // namespace tavelo::app
