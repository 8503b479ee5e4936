/*
 * Turns a home lock that could not be taken into the message shown at start: a Busy lock names the
 * folder and appends any detail, and any other state gives the folder and the detail.
 */
#include "app/StartMessages.h"

namespace tavelo::app {

QString HomeLockMessage(const HomeLock& lock) {
  const QString home = QString::fromStdString(lock.file().parent_path().string());
  const QString detail = QString::fromStdString(lock.detail());
  if (lock.state() == HomeLock::State::Busy)
    return QStringLiteral("另一个推送程序正在使用程序目录 %1，本程序不能同时运行。").arg(home) +
           (detail.isEmpty() ? QString() : QStringLiteral("\n（%1）").arg(detail));
  return QStringLiteral("无法锁定程序目录 %1：%2").arg(home, detail);
}

}  // namespace tavelo::app
