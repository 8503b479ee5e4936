/*
 * Drives the main window through a fixed list of steps and saves PNG pictures of the windows it
 * opens. Run queues the steps and starts a 50 ms timer. Each tick, Poll calls the front step's
 * function until it returns true or its time limit passes; Fail stops the tour and quits through
 * N3Click. Signals from the engine worker set authorized_ and count finished cycles, and the first
 * steps wait on these. Steps that open modal windows post the key press or action on a zero-delay
 * timer, and later steps find those windows by class name or object name.
 */
#include "app/ScreenshotTour.h"

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <cstdio>

#include "app/MainWindow.h"
#include "app/PreviewDialog.h"
#include "app/VersionDialog.h"
#include "app/settings/ConfigWizard.h"

namespace tavelo::app {

namespace {

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

// Parenting the tour to the window ties its life to the window's. mkpath creates the folder if it
// does not exist.
ScreenshotTour::ScreenshotTour(TFrmMain_tavelopushdata* window, const QString& folder)
    : QObject(window), window_(window), folder_(folder) {
  folder_.mkpath(QStringLiteral("."));
  EngineWorker* worker = window_->engine()->worker();
  connect(worker, &EngineWorker::loaded, this, [this](const EngineState& state) { authorized_ = state.authorized; });
  // cycleEvent arrives both at a cycle's start and at its end. Only ends are counted, because a
  // start adds !true, which is 0.
  connect(worker, &EngineWorker::cycleEvent, this, [this](const CycleEvent& event) { cyclesEnded_ += !event.started; });
  connect(&timer_, &QTimer::timeout, this, &ScreenshotTour::Poll);
}

// Returns the active modal widget only if it is visible and matches either by inherits(), which
// needs the namespace-qualified class name, or by object name. Otherwise it returns null.
QWidget* ScreenshotTour::Modal(const char* className) const {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || !modal->isVisible()) return nullptr;
  return modal->inherits(className) || modal->objectName() == QLatin1String(className) ? modal : nullptr;
}

// Each saved path is printed and flushed at once. A failed write fails the tour.
bool ScreenshotTour::Save(QWidget* widget, const QString& name) {
  const QString file = folder_.filePath(name + QStringLiteral(".png"));
  if (!widget->grab().save(file)) {
    Fail(QStringLiteral("cannot write ") + file);
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  std::fflush(stdout);
  return true;
}

void ScreenshotTour::Add(const QString& what, int limitMs, std::function<bool()> poll) {
  steps_.push_back({what, limitMs, std::move(poll)});
}

// Only the first failure is reported. Clearing the steps and stopping the timer keeps Poll from
// doing anything more, and any open modal window is closed before quitting.
void ScreenshotTour::Fail(const QString& why) {
  if (failed_) return;
  failed_ = true;
  std::fprintf(stderr, "screenshots: %s\n", qPrintable(why));
  steps_.clear();
  timer_.stop();
  if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  window_->N3Click();
}

void ScreenshotTour::Poll() {
  // Steps open modal windows, whose loops call this again: one at a time.
  if (polling_ || steps_.empty()) return;
  polling_ = true;
  // A step's clock starts at its first poll, not when the step was queued.
  if (!stepStarted_) stepStarted_ = NowMs();
  Step& step = steps_.front();
  // Any message box other than the two close questions counts as unexpected and fails the current
  // step, quoting the box's text.
  if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      box && box->objectName() != QLatin1String("closeQuestion") && box->objectName() != QLatin1String("quitQuestion")) {
    const QString text = box->text() + QLatin1Char(' ') + box->informativeText();
    polling_ = false;
    return Fail(step.what + QStringLiteral(": a message came up: ") + text);
  }
  if (step.poll()) {
    std::printf("screenshots: %s done\n", qPrintable(step.what));
    std::fflush(stdout);
    // Moving to the next step also resets stepStarted_ and mark_, so each step's timing starts
    // from zero.
    steps_.pop_front();
    stepStarted_ = 0;
    mark_ = 0;
  } else if (NowMs() - stepStarted_ > step.limitMs) {
    const QString what = step.what;
    polling_ = false;
    return Fail(QStringLiteral("timed out: ") + what);
  }
  polling_ = false;
}

void ScreenshotTour::Run() {
  TFrmMain_tavelopushdata* w = window_;
  // The key is posted, not sent directly. FormKeyDown opens a modal prompt, and calling it inside
  // Poll would hold this step inside that prompt's loop.
  auto pressLater = [w](int key) { QTimer::singleShot(0, w, [w, key] { w->FormKeyDown(key); }); };
  // Returns false until a PromptText modal is up. Then it saves the prompt if a picture name is
  // given, fills promptEdit and clicks promptOk.
  auto typePassword = [this](const QString& password, const QString& picture) {
    QWidget* prompt = Modal("PromptText");
    if (!prompt) return false;
    if (!picture.isEmpty() && !Save(prompt, picture)) return true;
    prompt->findChild<QLineEdit*>(QStringLiteral("promptEdit"))->setText(password);
    prompt->findChild<QPushButton*>(QStringLiteral("promptOk"))->click();
    return true;
  };
  auto wizard = [this] { return qobject_cast<TFrmConfig_tavelopushdata*>(Modal("tavelo::app::TFrmConfig_tavelopushdata")); };

  // Waits until the loaded signal has reported authorized, then sizes the window to the screen's
  // available area and shows it.
  Add("the start-up sequence", 60000, [this, w] {
    if (!authorized_) return false;
    // Without a window manager the window keeps its own size: the screen's.
    if (QScreen* screen = w->screen()) w->setGeometry(screen->availableGeometry());
    w->show();
    return true;
  });
  Add("F2", 1000, [pressLater] {
    pressLater(Qt::Key_F2);
    return true;
  });
  Add("the F2 prompt", 10000, [typePassword] { return typePassword(QStringLiteral("917408"), {}); });
  // Waits for the first cycle to end, then starts a search on the catalogue tab. The single-shot
  // connection sets searched_ once, when that search finishes.
  Add("the push", 300000, [this, w] {
    if (cyclesEnded_ < 1) return false;
    // The catalogue tab shows what was allowed.
    ReviewTab* catalogue = w->reviewTab(ReviewTabKind::Catalogue);
    connect(catalogue, &ReviewTab::searchFinished, this, [this] { searched_ = true; }, Qt::SingleShotConnection);
    catalogue->Search();
    return true;
  });
  Add("the catalogue's search", 60000, [this, w] {
    if (!searched_) return false;
    // The status texts of the cycle's end arrive with it; let them paint.
    if (!mark_) mark_ = NowMs();
    // The main window is saved 700 ms after searched_ is first seen.
    if (NowMs() - mark_ < 700) return false;
    return Save(w, QStringLiteral("main-window"));
  });
  Add("F1", 1000, [pressLater] {
    pressLater(Qt::Key_F1);
    return true;
  });
  Add("the F1 prompt", 10000, [typePassword] { return typePassword(QStringLiteral("580273"), QStringLiteral("f1-prompt")); });
  Add("the settings window, page 1", 20000, [this, wizard] {
    auto* dialog = wizard();
    if (!dialog) return false;
    if (!Save(dialog, QStringLiteral("settings-1-database"))) return true;
    // Clicking BtnFirst moves the wizard on. The next step waits for page index 1 and for the
    // wizard to stop being busy.
    dialog->findChild<QPushButton*>(QStringLiteral("BtnFirst"))->click();
    return true;
  });
  Add("the settings window, page 2", 60000, [this, wizard] {
    auto* dialog = wizard();
    if (!dialog || dialog->busy() || dialog->currentPage() != 1) return false;
    if (!Save(dialog, QStringLiteral("settings-2-log-tables"))) return true;
    dialog->findChild<QPushButton*>(QStringLiteral("BtnSecond"))->click();
    return true;
  });
  Add("the settings window, page 3", 120000, [this, wizard] {
    auto* dialog = wizard();
    if (!dialog || dialog->busy() || dialog->currentPage() != 2) return false;
    if (!Save(dialog, QStringLiteral("settings-3-pharmacy"))) return true;
    dialog->reject();  // nothing saved
    return true;
  });
  Add("F12", 10000, [pressLater] {
    // Waits until no modal window is open, so the settings window has closed before F12 is
    // pressed.
    if (QApplication::activeModalWidget()) return false;
    pressLater(Qt::Key_F12);
    return true;
  });
  Add("the version window", 10000, [this] {
    QWidget* version = Modal("tavelo::app::TFrmVersion");
    if (!version) return false;
    if (!Save(version, QStringLiteral("version"))) return true;
    version->close();
    return true;
  });
  Add("the preview", 10000, [w] {
    if (QApplication::activeModalWidget()) return false;
    // The tray's Preview action is triggered on a later turn of the event loop, and the next step
    // then finds the preview dialog as the active modal.
    QTimer::singleShot(0, w, [w] { w->tray()->Preview()->trigger(); });
    return true;
  });
  Add("the preview window", 120000, [this] {
    auto* preview = qobject_cast<TFrmPreview*>(Modal("tavelo::app::TFrmPreview"));
    if (!preview || preview->busy()) return false;
    // The first upload with something to send shows its body; else the first row its state.
    auto* table = preview->findChild<QTableWidget*>(QStringLiteral("previewTable"));
    const auto& entries = preview->outcome().entries;
    // Row 0 is used unless some entry has requests. For example, if only entries 2 and 4 have
    // requests, row 2 is chosen.
    int row = 0;
    for (int i = 0; i < static_cast<int>(entries.size()); ++i)
      if (!entries[static_cast<std::size_t>(i)].requests.empty()) {
        row = i;
        break;
      }
    // Selecting the row and showing its body takes one poll. The picture is taken at least 500 ms
    // later, so the text pane has time to paint.
    if (table->currentRow() != row) {
      table->setCurrentCell(row, 0);
      preview->ShowBody();
      mark_ = NowMs();
      return false;
    }
    if (NowMs() - mark_ < 500) return false;
    if (!Save(preview, QStringLiteral("preview"))) return true;
    preview->close();
    return true;
  });
  Add("the close button", 10000, [w] {
    if (QApplication::activeModalWidget()) return false;
    QTimer::singleShot(0, w, [w] { w->close(); });
    return true;
  });
  Add("the quit question", 10000, [this, w] {
    // With a notification area the close button only hides the window.
    if (w->trayMode()) return !w->isVisible();
    auto* box = qobject_cast<QMessageBox*>(Modal("quitQuestion"));
    if (!box) return false;
    if (!mark_) mark_ = NowMs();
    if (NowMs() - mark_ < 300) return false;
    if (!Save(box, QStringLiteral("quit-question"))) return true;
    // The No button answers the question. The program ends through the next step's N3Click.
    box->button(QMessageBox::No)->click();
    return true;
  });
  Add("the end", 10000, [w] {
    if (QApplication::activeModalWidget()) return false;
    w->N3Click();
    return true;
  });
  // The timer polls every 50 ms, and each poll finishes at most one step.
  timer_.start(50);
}

}  // namespace tavelo::app
