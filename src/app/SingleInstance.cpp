#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QDeadlineTimer>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace tavelo::app {

namespace {

constexpr char kShow[] = "show\n";
constexpr char kShown[] = "ok\n";

// The user's runtime folder (only the user may enter it), else the temp folder.
QString Folder() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  return dir;
}

}  // namespace

SingleInstance::SingleInstance(const QString& key, QObject* parent) : QObject(parent), key_(key) {
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
}

SingleInstance::~SingleInstance() {
  server_.close();
  if (lock_) lock_->unlock();
}

QString SingleInstance::KeyFor(const std::filesystem::path& home) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(home, ec);
  if (ec) canonical = home;
  // "home/" and "home" are one folder.
  if (!canonical.has_filename() && canonical.has_parent_path()) canonical = canonical.parent_path();
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(canonical.string()), QCryptographicHash::Sha1).toHex();
#ifdef Q_OS_WIN
  const QString user = qEnvironmentVariable("USERNAME");
#else
  const QString user = QString::number(::getuid());
#endif
  return QStringLiteral("tavelo-push-%1-%2").arg(user, QString::fromLatin1(digest.left(16)));
}

QString SingleInstance::ServerPath(const QString& key) {
#ifdef Q_OS_WIN
  return key;  // a pipe name, not a file
#else
  return Folder() + "/" + key + ".sock";
#endif
}

SingleInstance::Outcome SingleInstance::Claim() {
  lock_ = std::make_unique<QLockFile>(Folder() + "/" + key_ + ".lock");
  // A live holder never goes stale by age; a dead one is detected by its pid.
  lock_->setStaleLockTime(0);
  QDeadlineTimer deadline(5000);
  for (;;) {
    if (lock_->tryLock(0)) {
      // Without the socket a later start cannot reach this copy, but this
      // copy still runs: the lock keeps a second one out.
      if (!Listen()) qWarning("tavelo-push-desktop: %s", qPrintable(server_.errorString()));
      return Outcome::First;
    }
    // The holder may still be starting: its socket comes up shortly.
    if (HandOver()) return Outcome::HandedOver;
    if (deadline.hasExpired()) return Outcome::NoAnswer;
    QThread::msleep(100);
  }
}

bool SingleInstance::Listen() {
  const QString path = ServerPath(key_);
  // A socket file left by a copy that died; the lock says it is ours now.
  QLocalServer::removeServer(path);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  return server_.listen(path);
}

bool SingleInstance::HandOver() {
  QLocalSocket socket;
  socket.connectToServer(ServerPath(key_));
  if (!socket.waitForConnected(1000)) return false;
  socket.write(kShow);
  if (!socket.waitForBytesWritten(1000)) return false;
  QByteArray answer;
  while (!answer.contains('\n') && socket.waitForReadyRead(3000)) answer += socket.readAll();
  return answer == kShown;
}

void SingleInstance::OnConnection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > 64) socket->abort();  // not one of ours
        return;
      }
      const QByteArray line = socket->readLine();
      if (line == kShow) {
        emit activated();
        socket->write(kShown);
        socket->flush();
      }
      socket->disconnectFromServer();
    });
  }
}

}  // namespace tavelo::app
