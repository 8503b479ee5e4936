/*
 * Builds a fixed-size dialog that shows the running version and two download addresses, with
 * buttons that open an address in the browser, the shipped manual, or the program folder. The
 * download-and-overwrite button fetches the program archive with a QNetworkAccessManager into a
 * QSaveFile in the program home. BtnExeSaveClick starts the reply, OnReadyRead streams each chunk
 * into the file, OnFinished judges the result and commits or discards the file, and EndDownload
 * reports the result and may ask to close the program. reply_ and file_ are set only while a
 * download runs; AbortDownload clears both when the dialog is closed or destroyed.
 */
#include "app/VersionDialog.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QSaveFile>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

#include "util/Paths.h"
#include "util/SystemPaths.h"

namespace tavelo::app {

namespace {

constexpr const char* kArchiveName = "taveloPushData.zip";
constexpr const char* kManualName = "Tavelo软件操作.doc";
// A download that receives nothing for this long has failed.
constexpr int kStallMilliseconds = 30000;

QString PathText(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

QPushButton* NewButton(const QString& caption, QWidget* parent, const char* name) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  // Auto-default is off, so pressing Enter in the dialog does not press whichever button has
  // focus.
  button->setAutoDefault(false);
  return button;
}

QLineEdit* ReadOnlyEdit(const QString& text, QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(name);
  edit->setReadOnly(true);
  // The cursor at 0 makes a long address show its start rather than its end.
  edit->setCursorPosition(0);
  return edit;
}

// Only web addresses go to the desktop's handler: the address must not be
// able to open or run a local file.
bool IsWebAddress(const QUrl& url) {
  // A host is required, so an address that has a web scheme but names no server is refused.
  return url.isValid() && (url.scheme() == "http" || url.scheme() == "https") && !url.host().isEmpty();
}

}  // namespace

TFrmVersion::TFrmVersion(const TTaveloPlatform& platform, const QString& versionText, QWidget* parent,
                         const std::filesystem::path& programFolder)
    : QDialog(parent), programFolder_(programFolder.empty() ? ProgramFolder() : programFolder) {
  setObjectName("FrmVersion");
  setWindowTitle("版本更新");

  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);

  // The caller's text follows "v1.": for example, versionText "5.3" shows as v1.5.3.
  edt_version = ReadOnlyEdit("v1." + versionText, this, "edt_version");
  form->addRow("当前版本", edt_version);

  edt_softwareUrl = ReadOnlyEdit(QString::fromStdString(platform.erpPackageUrl), this, "edt_softwareUrl");
  btnSoftware = NewButton("打开", this, "btnSoftware");
  auto* softwareRow = new QHBoxLayout;
  softwareRow->addWidget(edt_softwareUrl, 1);
  softwareRow->addWidget(btnSoftware);
  form->addRow("压缩包下载地址", softwareRow);

  edt_exeUrl = ReadOnlyEdit(QString::fromStdString(platform.programPackageUrl), this, "edt_exeUrl");
  BtnExe = NewButton("打开", this, "BtnExe");
  BtnExeSave = NewButton("下载覆盖", this, "BtnExeSave");
  auto* exeRow = new QHBoxLayout;
  exeRow->addWidget(edt_exeUrl, 1);
  exeRow->addWidget(BtnExe);
  exeRow->addWidget(BtnExeSave);
  form->addRow("单软件 下载地址", exeRow);

  BtnHelp = NewButton("帮助", this, "BtnHelp");
  BtnDir = NewButton("打开文件夹", this, "BtnDir");
  auto* since = new QLabel("版本200717.20 以上", this);
  since->setObjectName("versionSince");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(since);
  buttons->addStretch(1);
  buttons->addWidget(BtnHelp);
  buttons->addWidget(BtnDir);
  layout->addLayout(buttons);

  // What the download is doing and how it ended.
  downloadStatus_ = new QLabel(this);
  downloadStatus_->setObjectName("downloadStatus");
  downloadStatus_->setWordWrap(true);
  layout->addWidget(downloadStatus_);

  auto* status = new QStatusBar(this);
  status->setObjectName("RzStatusBar1");
  status->setSizeGripEnabled(false);
  auto* noteLabel = new QLabel("注意：", status);
  noteLabel->setObjectName("statusLabel");
  auto* note = new QLabel("更新 软件版本 【点击下载覆盖】等待下载并确认 关闭软件，并解压到当前文件夹，替换并覆盖", status);
  note->setObjectName("statusText");
  status->addWidget(noteLabel);
  status->addWidget(note, 1);
  layout->addWidget(status);
  auto* folders = new QStatusBar(this);
  folders->setObjectName("folderStatusBar");
  folders->setSizeGripEnabled(false);
  auto* foldersText = new QLabel(FoldersText(programFolder_, ProgramHome()), folders);
  foldersText->setObjectName("statusFolders");
  foldersText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  folders->addWidget(foldersText, 1);
  layout->addWidget(folders);

  network_ = new QNetworkAccessManager(this);

  connect(btnSoftware, &QPushButton::clicked, this, [this] { btnSoftwareClick(); });
  connect(BtnExe, &QPushButton::clicked, this, [this] { BtnExeClick(); });
  connect(BtnExeSave, &QPushButton::clicked, this, [this] { BtnExeSaveClick(); });
  connect(BtnHelp, &QPushButton::clicked, this, [this] { BtnHelpClick(); });
  connect(BtnDir, &QPushButton::clicked, this, [this] { BtnDirClick(); });

  // At least 760 pixels wide so that long addresses stay readable; fixing the size afterwards
  // stops the user resizing the dialog.
  resize(qMax(sizeHint().width(), 760), sizeHint().height());
  setFixedSize(size());
}

TFrmVersion::~TFrmVersion() { AbortDownload(); }

std::filesystem::path TFrmVersion::TargetPath() { return ProgramHome() / kArchiveName; }

QString TFrmVersion::FoldersText(const std::filesystem::path& programFolder, const std::filesystem::path& home) {
  std::error_code ec;
  // equivalent compares the folders on disk, so two spellings of one folder count as the same; if
  // either path is missing, ec is set and the two-folder text is shown.
  if (std::filesystem::equivalent(programFolder, home, ec))
    return QString("程序文件夹：%1（帮助、打开文件夹、下载覆盖）").arg(PathText(programFolder));
  return QString("程序文件夹：%1（帮助、打开文件夹）；下载覆盖保存到：%2").arg(PathText(programFolder), PathText(home));
}

void TFrmVersion::OpenAddress(const QString& text) {
  const QString address = text.trimmed();
  // An empty field does nothing, and does not even open the folder.
  if (address.isEmpty()) return;
  const QUrl url(address, QUrl::StrictMode);
  // A non-web address is not passed to the desktop, but the program folder below still opens.
  if (IsWebAddress(url)) QDesktopServices::openUrl(url);  // the browser downloads it
  BtnDirClick();
}

void TFrmVersion::btnSoftwareClick() { OpenAddress(edt_softwareUrl->text()); }

void TFrmVersion::BtnExeClick() { OpenAddress(edt_exeUrl->text()); }

void TFrmVersion::BtnHelpClick() {
  // The manual ships with the program: beside it, or where the package keeps its documents.
  const std::filesystem::path manual = FindShippedFile(kManualName, programFolder_);
  // When no manual is found, nothing happens.
  if (!manual.empty()) QDesktopServices::openUrl(QUrl::fromLocalFile(PathText(manual)));
}

void TFrmVersion::BtnDirClick() { QDesktopServices::openUrl(QUrl::fromLocalFile(PathText(programFolder_))); }

void TFrmVersion::BtnExeSaveClick() {
  const QString address = edt_exeUrl->text().trimmed();
  // A click while reply_ is set is ignored, so only one download runs at a time.
  if (address.isEmpty() || reply_) return;
  const QUrl url(address, QUrl::StrictMode);
  if (!IsWebAddress(url)) {
    downloadStatus_->setText("下载地址无效：" + address);
    return;
  }
  // The archive is written beside the old one and takes its place only
  // once it has arrived whole.
  const QString target = PathText(TargetPath());
  // Parented to the dialog, but each path that ends the download deletes it explicitly and resets
  // file_.
  file_ = new QSaveFile(target, this);
  if (!file_->open(QIODevice::WriteOnly)) {
    downloadStatus_->setText("无法写入 " + target + "：" + file_->errorString());
    delete file_;
    file_ = nullptr;
    return;
  }
  writeError_.clear();
  QNetworkRequest request(url);
  // The transfer timeout aborts the reply once no data has flowed for kStallMilliseconds, and
  // OnFinished then sees it as a network error.
  request.setTransferTimeout(kStallMilliseconds);
  reply_ = network_->get(request);
  connect(reply_, &QNetworkReply::readyRead, this, [this] { OnReadyRead(); });
  connect(reply_, &QNetworkReply::finished, this, [this] { OnFinished(); });
  connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
    // Sizes are shown in whole KB, so 1536000 bytes shows as 1500 KB; the total is added only when
    // the server reports a positive length.
    QString text = QString("正在下载 %1 …… %2 KB").arg(kArchiveName).arg(received / 1024);
    if (total > 0) text += QString(" / %1 KB").arg(total / 1024);
    downloadStatus_->setText(text);
  });
  BtnExeSave->setEnabled(false);
  downloadStatus_->setText(QString("正在下载 %1 ……").arg(kArchiveName));
}

void TFrmVersion::OnReadyRead() {
  if (!reply_ || !file_) return;
  const QByteArray data = reply_->readAll();
  // After a write error the data is still read and dropped, so the reply's buffer does not grow,
  // but nothing more is written.
  if (!writeError_.isEmpty()) return;
  if (file_->write(data) != data.size()) {
    writeError_ = file_->errorString();
    // abort makes the reply finish, and OnFinished reports writeError_ ahead of any network error.
    reply_->abort();
  }
}

void TFrmVersion::OnFinished() {
  if (!reply_) return;
  // Writes any bytes that arrived together with the finish but had not yet been read.
  OnReadyRead();
  QNetworkReply* reply = reply_;
  // reply_ is cleared first so that downloading() turns false; deleteLater keeps the reply usable
  // for the checks below.
  reply_ = nullptr;
  reply->deleteLater();

  QString failure;
  if (!writeError_.isEmpty()) {
    failure = writeError_;
  } else if (reply->error() != QNetworkReply::NoError) {
    failure = reply->errorString();
  } else {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // A reply without an HTTP status skips this check; a status of 404 gives the failure "HTTP
    // 404".
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
      failure = QString("HTTP %1").arg(status.toInt());
    else if (length.isValid() && length.toLongLong() != file_->size())
      failure = QString("只收到 %1 / %2 字节").arg(file_->size()).arg(length.toLongLong());
  }
  const QString target = PathText(TargetPath());
  // commit replaces the old archive; if commit fails, its error becomes the failure.
  if (failure.isEmpty() && !file_->commit()) failure = file_->errorString();
  // cancelWriting makes the delete below discard the temporary file instead of writing it over the
  // target.
  if (!failure.isEmpty()) file_->cancelWriting();
  delete file_;  // an uncommitted download leaves nothing behind
  file_ = nullptr;

  if (failure.isEmpty()) {
    EndDownload(true, "下载完成：" + target);
    return;
  }
  QString text = "下载失败：" + failure;
  // Nothing was committed, so a target that exists is the earlier archive.
  text += QFileInfo::exists(target) ? QString("；原有的 %1 未改动").arg(kArchiveName)
                                    : QString("；没有留下 %1").arg(kArchiveName);
  EndDownload(false, text);
}

void TFrmVersion::EndDownload(bool delivered, const QString& status) {
  BtnExeSave->setEnabled(true);
  downloadStatus_->setText(status);
  // Emitted before the question box, so listeners learn the result while the modal question is
  // still open.
  emit downloadFinished(delivered);
  if (!delivered) return;

  QMessageBox box(QMessageBox::Question, "提示信息",
                  " 是否立即关闭软件! \n手动选择taveloPushData.zip 右键解压到当前文件夹！提示覆盖 选择确定！",
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setObjectName("closeQuestion");
  // exec blocks in a local event loop until the user answers.
  const bool close = box.exec() == QMessageBox::Yes;
  // The archive is shown in its folder; the program never opens it.
  QDesktopServices::openUrl(QUrl::fromLocalFile(PathText(TargetPath().parent_path())));
  if (close) {
    // endProgram_ tells the caller, through endProgram(), to end the program once the dialog has
    // been accepted.
    endProgram_ = true;
    accept();
  }
}

void TFrmVersion::AbortDownload() {
  if (reply_) {
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    // Disconnecting first keeps the reply's later signals, including the finished that abort
    // emits, from reaching this dialog.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
  if (file_) {
    // cancelWriting before the delete drops the partial temporary file and leaves the old archive
    // in place.
    file_->cancelWriting();
    delete file_;
    file_ = nullptr;
  }
}

void TFrmVersion::reject() {
  // Closing with Escape or the close button stops a running download before the dialog closes.
  AbortDownload();
  QDialog::reject();
}

}  // namespace tavelo::app
