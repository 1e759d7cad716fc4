// SPDX-License-Identifier: MIT
// The online-reading control: the store page's object that reports the
// installed reader's version and, when the reader is missing or too old,
// downloads, checks, writes and registers it, telling the page through
// events. Hosts give it its properties, call its methods, drive its 100 ms
// timer (OnTimer while timer_running()) and show its progress dialog.
//
// Tied to one thread (the page's): every method, event, timer tick and dialog
// runs there. The download's parts run on threads of their own.
#ifndef VELLUM_CONTROL_VELLUM_CONTROL_CTRL_H_
#define VELLUM_CONTROL_VELLUM_CONTROL_CTRL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "control/reader_downloader.h"
#include "platform/prompt.h"
#include "platform/user_language.h"

namespace control {

// The control's events, fired on the page's thread.
class ControlEvents {
 public:
  virtual ~ControlEvents() = default;
  virtual void OnReaderDownloaded(uint32_t nFlag, uint32_t nErrorID) = 0;
  virtual void OnReaderDownload() = 0;
  virtual void OnDownloadProgress(long nProgress) = 0;
};

class CVellumControlCtrl;

// Shows the modal progress dialog (see CDlgProgress) until it closes; true
// when it closed with OK, false when cancelled.
class ProgressDialogHost {
 public:
  virtual ~ProgressDialogHost() = default;
  virtual bool RunProgressDialog(CVellumControlCtrl& control) = 0;
};

struct ControlHost {
  ControlEvents* events = nullptr;
  ProgressDialogHost* dialog = nullptr;  // may be null: the dialog cancels at once
  platform::Prompter* prompter = nullptr;
  platform::UserLanguage language = platform::UserLanguage::kEnglish;
  DownloaderTimings timings;
};

inline constexpr long kDefaultReaderVersion = 10020000;  // 10.2.0.0

class CVellumControlCtrl {
 public:
  // Starts the timer. REQUIRES: the host's objects outlive the control.
  explicit CVellumControlCtrl(ControlHost host);
  // Runs Stop().
  ~CVellumControlCtrl();
  CVellumControlCtrl(const CVellumControlCtrl&) = delete;
  CVellumControlCtrl& operator=(const CVellumControlCtrl&) = delete;

  // Persistent properties, read from the page's parameters.
  void set_reader_version(long version) { reader_version_ = version; }
  void set_progress_flag(long flag) { progress_flag_ = flag; }
  void set_url(std::string url) { url_ = std::move(url); }
  long reader_version() const { return reader_version_; }
  long progress_flag() const { return progress_flag_; }
  const std::string& url() const { return url_; }

  // The dispatch interface.
  void AboutBox();
  void DownloadPlayer(std::string_view bstrURL);
  std::string GetVersion();
  void UpdateSoftware() {}
  long GetProgressPos();
  void Stop();

  // The 100 ms timer.
  bool timer_running() const { return timer_running_; }
  void OnTimer();

  // The download, once DownloadPlayer has started one (else null).
  const ReaderDownloader* downloader() const { return downloader_.get(); }
  // Where DownloadPlayer puts the reader: the installed reader's folder, else
  // the "Vellum 10" folder below the program files.
  static std::string ReaderTargetDirectory();
  platform::UserLanguage language() const { return host_.language; }

 private:
  ControlHost host_;
  long reader_version_ = kDefaultReaderVersion;
  long progress_flag_ = 1;
  std::string url_;
  bool timer_running_ = true;
  bool busy_ = false;
  std::unique_ptr<ReaderDownloader> downloader_;
};

}  // namespace control

#endif  // VELLUM_CONTROL_VELLUM_CONTROL_CTRL_H_
