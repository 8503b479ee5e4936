// The version window: the running version, the download addresses, a manual
// download of the program archive beside the program, the user manual and
// the program folder.
#pragma once

#include <QDialog>
#include <QString>
#include <filesystem>

#include "platform/TaveloPlatform.h"

class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QSaveFile;

namespace tavelo::app {

class TFrmVersion : public QDialog {
  Q_OBJECT
 public:
  // programFolder: where the program is installed (empty: the executable's
  // folder); help and "打开文件夹" use it, downloads go to the home.
  TFrmVersion(const TTaveloPlatform& platform, const QString& versionText, QWidget* parent = nullptr,
              const std::filesystem::path& programFolder = {});
  ~TFrmVersion() override;

  // Set when the user chose to close the program after a download.
  bool endProgram() const { return endProgram_; }
  bool downloading() const { return reply_ != nullptr; }
  // Where the download goes: taveloPushData.zip in the program home, which
  // is the program folder of a portable install and a folder of the user's
  // own for a system install (whose program folder the user cannot write).
  static std::filesystem::path TargetPath();
  // The status line that says which folder serves what.
  static QString FoldersText(const std::filesystem::path& programFolder, const std::filesystem::path& home);

 signals:
  // A download has ended, delivered or not (tests).
  void downloadFinished(bool delivered);

 public slots:
  void reject() override;

 private:
  void btnSoftwareClick();
  void BtnExeClick();
  void BtnExeSaveClick();
  void BtnHelpClick();
  void BtnDirClick();
  void OpenAddress(const QString& text);
  void OnReadyRead();
  void OnFinished();
  void EndDownload(bool delivered, const QString& status);
  void AbortDownload();

  QLineEdit* edt_version = nullptr;
  QLineEdit* edt_softwareUrl = nullptr;
  QLineEdit* edt_exeUrl = nullptr;
  QPushButton* btnSoftware = nullptr;
  QPushButton* BtnExe = nullptr;
  QPushButton* BtnExeSave = nullptr;
  QPushButton* BtnHelp = nullptr;
  QPushButton* BtnDir = nullptr;
  QLabel* downloadStatus_ = nullptr;
  std::filesystem::path programFolder_;

  QNetworkAccessManager* network_ = nullptr;
  QNetworkReply* reply_ = nullptr;
  QSaveFile* file_ = nullptr;
  QString writeError_;
  bool endProgram_ = false;
};

}  // namespace tavelo::app
