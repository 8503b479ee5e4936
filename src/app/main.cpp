// tavelo-push-desktop: the push agent in the notification area.
//
// usage: tavelo-push-desktop [--home DIR]
// One copy runs per user and program home; a second start shows the first
// copy's window and ends.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <exception>

#include "app/MainWindow.h"
#include "app/ScreenshotTour.h"
#include "app/SingleInstance.h"
#include "app/StartMessages.h"
#include "app/Translations.h"
#include "util/HomeLock.h"
#include "util/Paths.h"

int main(int argc, char** argv) {
  using namespace tavelo::app;
  // Installed system-wide, the desktop program keeps its home in the user's data folder.
  tavelo::SetProgramRole(tavelo::ProgramRole::Desktop);
  QApplication app(argc, argv);
  // Qt's own buttons, menus and dialogs in the windows' language.
  LoadQtTranslations(app);
  QApplication::setApplicationName(ApplicationTitle());
  QApplication::setWindowIcon(ProgramIcon());

  const QStringList args = QApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--home") && i + 1 < args.size()) {
      tavelo::SetProgramHome(args[++i].toStdString());
    } else {
      std::fprintf(stderr, "usage: tavelo-push-desktop [--home DIR]\n");
      return 2;
    }
  }

  SingleInstance instance(SingleInstance::KeyFor(tavelo::ProgramHome()));
  switch (instance.Claim()) {
    case SingleInstance::Outcome::First:
      break;
    case SingleInstance::Outcome::HandedOver:
      return 0;
    case SingleInstance::Outcome::NoAnswer:
      std::fprintf(stderr, "tavelo-push-desktop: another copy is running for this program home but does not answer\n");
      return 1;
  }

  // One pusher per program home: a service or a command line working in it
  // keeps this copy out (the lock goes with the process, never stale).
  const tavelo::HomeLock homeLock = tavelo::LockProgramHome("tavelo-push-desktop");
  if (!homeLock.held()) {
    QMessageBox::critical(nullptr, ApplicationTitle(), HomeLockMessage(homeLock));
    return 1;
  }

  // Only N3 ends the program; hidden windows do not.
  QApplication::setQuitOnLastWindowClosed(false);
  std::unique_ptr<TFrmMain_tavelopushdata> window;
  try {
    window = std::make_unique<TFrmMain_tavelopushdata>();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, ApplicationTitle(), QStringLiteral("程序无法启动：") + QString::fromStdString(e.what()));
    return 1;
  }
  QObject::connect(&instance, &SingleInstance::activated, window.get(),
                   &TFrmMain_tavelopushdata::ShowFromOtherStart);
  QObject::connect(window.get(), &TFrmMain_tavelopushdata::ended, &app, &QApplication::quit);
  window->Start();
  ScreenshotTour* tour = nullptr;
  if (const QString folder = qEnvironmentVariable("TAVELO_DESKTOP_SCREENSHOTS"); !folder.isEmpty()) {
    tour = new ScreenshotTour(window.get(), folder);
    tour->Run();
  }
  const int status = app.exec();
  return tour && tour->failed() ? 1 : status;
}
