// SPDX-License-Identifier: MIT
#include "control/vellum_control_ctrl.h"

#include "common/file_routines.h"
#include "control/control_strings.h"
#include "control/installed_reader.h"
#include "control/reader_association.h"
#include "platform/file_system.h"

namespace control {
namespace {

// Folder created below the program files when no current-format reader is installed.
constexpr char kReaderFolderName[] = "Vellum 10";

}  // namespace

CVellumControlCtrl::CVellumControlCtrl(ControlHost host) : host_(host) {}

CVellumControlCtrl::~CVellumControlCtrl() { Stop(); }

// The installed reader's folder is used only when one was found and it is not in the earlier
// format. If the program files folder is unknown, the name is joined to an empty path.
std::string CVellumControlCtrl::ReaderTargetDirectory() {
  InstalledReader reader = FindInstalledReader();
  if (!reader.directory.empty() && !reader.earlier_format) return reader.directory;
  std::optional<std::string> programs =
      platform::ShellFolder(platform::ShellFolderId::kProgramFiles);
  return common::JoinPath(programs.value_or(""), kReaderFolderName);
}

void CVellumControlCtrl::AboutBox() {
  host_.prompter->Show(
      {kAboutCaption, kAboutText, platform::PromptButtons::kOk, platform::PromptAnswer::kOk});
}

std::string CVellumControlCtrl::GetVersion() { return InstalledReaderVersion(); }

// busy_ is set here and never cleared, so OnTimer never starts a second download after any call to
// this method.
void CVellumControlCtrl::DownloadPlayer(std::string_view bstrURL) {
  busy_ = true;
  // The local name is fixed: an address never decides where a program lands.
  const std::string directory = ReaderTargetDirectory();
  platform::MakeFolder(directory);
  const std::string local_path = common::JoinPath(directory, kReaderProgramName);
  if (common::GetPathKind(local_path) == platform::PathKind::kFile &&
      ProgramVersionNumber(local_path) >= static_cast<unsigned long>(reader_version_)) {
    host_.events->OnReaderDownloaded(1, 0);
    return;
  }
  host_.events->OnReaderDownload();
  // A repeated call reuses the download already under way.
  if (!downloader_) {
    downloader_ = std::make_unique<ReaderDownloader>(std::string(bstrURL), local_path,
                                                     host_.prompter, host_.language, host_.timings);
    downloader_->Probe();
    downloader_->StartParts();
  }
  uint32_t flag = 0;
  // With the dialog flag, a missing dialog host counts as cancelled (flag 0). Without it, nothing
  // is reported here; the end arrives through OnTimer or the page's polling.
  if (progress_flag_ == 1) {
    flag = host_.dialog && host_.dialog->RunProgressDialog(*this) ? 1 : 0;
    Stop();  // the dialog's window is gone, however it closed
  }
  if (progress_flag_ == 1 || flag == 1)
    host_.events->OnReaderDownloaded(flag, downloader_->error_code());
}

// -1 means the download has finished. The page's event shows 100, and a written reader is
// registered on each such poll, but the caller still gets -1.
long CVellumControlCtrl::GetProgressPos() {
  long answer = downloader_ ? downloader_->Progress() : 0;
  long reported = answer;
  if (answer == -1) {
    if (downloader_->written()) RegisterReaderAssociation(downloader_->local_path());
    reported = 100;
  }
  host_.events->OnDownloadProgress(reported);
  return answer;
}

// The event fires only while the timer runs, and clearing the timer means a later Stop, such as
// the destructor's, adds nothing.
void CVellumControlCtrl::Stop() {
  if (!downloader_) return;
  downloader_->Stop();
  if (timer_running_) {
    timer_running_ = false;
    // A download that already completed reports what it wrote, not a failure.
    host_.events->OnReaderDownloaded(downloader_->written() ? 1 : 0, downloader_->error_code());
  }
}

// A tick with no URL stops the timer. The first tick with a URL starts the download. Later ticks
// poll it, and a negative position ends the timer with the outcome.
void CVellumControlCtrl::OnTimer() {
  if (!timer_running_) return;
  if (url_.empty()) {
    timer_running_ = false;
    return;
  }
  if (!downloader_) {
    if (!busy_) DownloadPlayer(url_);
    return;
  }
  if (GetProgressPos() >= 0) return;
  timer_running_ = false;
  host_.events->OnReaderDownloaded(downloader_->written() ? 1 : 0, downloader_->error_code());
}

}  // namespace control
