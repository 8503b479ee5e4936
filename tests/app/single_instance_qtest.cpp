// One copy per user and program home: a later start hands over to the
// running copy and ends with 0; another home runs its own copy; a copy that
// died leaves nothing that keeps the next one out.
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <memory>

#include "app/SingleInstance.h"
#include "support/TempHome.h"

using tavelo::app::SingleInstance;

namespace {

// The desktop program on a home; offscreen, as the tests run it.
std::unique_ptr<QProcess> StartDesktop(const std::filesystem::path& home) {
  auto process = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  process->setProcessEnvironment(env);
  process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process->start(TAVELO_DESKTOP_BIN, {"--home", QString::fromStdString(home.string())});
  return process;
}

// Runs a start to its end (at most limitMs) and gives its exit code; -1 when it is still running.
int Finish(QProcess& process, int limitMs = 15000) {
  if (process.state() != QProcess::NotRunning && !process.waitForFinished(limitMs)) return -1;
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}

// Waits until a copy listens on home.
bool Listening(const std::filesystem::path& home) {
  const QString path = SingleInstance::ServerPath(SingleInstance::KeyFor(home));
  QDeadlineTimer deadline(15000);
  while (!deadline.hasExpired()) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (socket.waitForConnected(200)) return true;
    QTest::qWait(50);
  }
  return false;
}

void Kill(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.kill();
  process.waitForFinished(5000);
}

}  // namespace

class SingleInstanceTest : public QObject {
  Q_OBJECT

 private slots:
  // This test process holds the home: a start of the desktop program on it
  // makes this copy's activated() fire, and ends with 0.
  void laterStartActivatesTheFirst() {
    tavelo::testing::TempHome home;
    SingleInstance first(SingleInstance::KeyFor(home.path()));
    QCOMPARE(first.Claim(), SingleInstance::Outcome::First);
    QSignalSpy activated(&first, &SingleInstance::activated);

    auto second = StartDesktop(home.path());
    // The event loop must run for the first copy to answer.
    QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 15000);
    QCOMPARE(Finish(*second), 0);
    QCOMPARE(activated.size(), 1);
  }

  // The real program as the first copy: later starts on the same home end
  // with 0 and leave it running; a start on another home keeps running.
  void desktopProgramTwice() {
    tavelo::testing::TempHome home;
    auto first = StartDesktop(home.path());
    QVERIFY(Listening(home.path()));
    auto second = StartDesktop(home.path());
    QCOMPARE(Finish(*second), 0);
    auto third = StartDesktop(home.path());
    QCOMPARE(Finish(*third), 0);
    QCOMPARE(first->state(), QProcess::Running);

    tavelo::testing::TempHome otherHome;
    auto other = StartDesktop(otherHome.path());
    QVERIFY(other->waitForStarted());
    QCOMPARE(Finish(*other, 1500), -1);  // its own copy, still running
    Kill(*other);
    Kill(*first);
  }

  // A copy killed outright leaves its lock and socket files behind; the next
  // start takes over instead of handing over to nobody.
  void deadCopyDoesNotBlock() {
    tavelo::testing::TempHome home;
    auto first = StartDesktop(home.path());
    QVERIFY(Listening(home.path()));
    // Running and answering.
    auto probe = StartDesktop(home.path());
    QCOMPARE(Finish(*probe), 0);
    Kill(*first);

    SingleInstance next(SingleInstance::KeyFor(home.path()));
    QCOMPARE(next.Claim(), SingleInstance::Outcome::First);
    QSignalSpy activated(&next, &SingleInstance::activated);
    auto later = StartDesktop(home.path());
    QTRY_VERIFY_WITH_TIMEOUT(later->state() == QProcess::NotRunning, 15000);
    QCOMPARE(Finish(*later), 0);
    QCOMPARE(activated.size(), 1);
  }

  // The key tells homes apart and is the same for two spellings of one home.
  void keyPerHome() {
    tavelo::testing::TempHome a, b;
    QCOMPARE(SingleInstance::KeyFor(a.path()), SingleInstance::KeyFor(a.path() / "bin" / ".."));
    QVERIFY(SingleInstance::KeyFor(a.path()) != SingleInstance::KeyFor(b.path()));
  }
};

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_qtest.moc"
