// SPDX-License-Identifier: MIT
// vellumctl: hosts VellumControl on a terminal, the way a store page hosts it.
//
//   vellumctl [--reader-version N] [--progress-flag N] [--url URL]
//             [--download URL]
//   vellumctl --get-version | --about | --update | --regserver | --unregserver
//
// The first form sets the control's properties (a non-empty --url starts the
// download on the first timer tick), calls DownloadPlayer for --download, and
// runs the control's 100 ms timer. Each event is printed on
// standard output as a line ("OnReaderDownload", "OnDownloadProgress 37",
// "OnReaderDownloaded 1 0"); the progress dialog is a progress bar on
// standard error, and messages are printed there with their default answer.
// It ends after the download's result has been reported (exit status 0 when
// the reader is present), or once nothing is left to wait for.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "control/vellum_control.h"

namespace {

constexpr auto kTick = std::chrono::milliseconds(100);

struct Session {
  bool reported = false;  // OnReaderDownloaded has been fired
  bool present = false;   // ...with the reader present and no error
};

void OnReaderDownloaded(void* context, uint32_t flag, uint32_t error) {
  auto* session = static_cast<Session*>(context);
  session->reported = true;
  session->present = flag == 1 && error == 0;
  std::printf("OnReaderDownloaded %u %u\n", flag, error);
  std::fflush(stdout);
}

void OnReaderDownload(void*) {
  std::printf("OnReaderDownload\n");
  std::fflush(stdout);
}

void OnDownloadProgress(void*, long progress) {
  std::printf("OnDownloadProgress %ld\n", progress);
  std::fflush(stdout);
}

void DrawBar(const VellumControlDialog* dialog) {
  constexpr int kWidth = 40;
  int filled = VellumControlDialogPosition(dialog) * kWidth / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(kWidth, '-');
  std::fprintf(stderr, "\r%s [%s] %4s", VellumControlDialogCaption(dialog), bar.c_str(),
               VellumControlDialogText(dialog));
  std::fflush(stderr);
}

void RunProgressDialog(void*, VellumControl* control, VellumControlDialog* dialog) {
  DrawBar(dialog);
  for (;;) {
    std::this_thread::sleep_for(kTick);
    if (VellumControlTimerRunning(control)) VellumControlOnTimer(control);
    bool done = VellumControlDialogTick(dialog) != 0;
    DrawBar(dialog);
    if (done) break;
  }
  std::fputc('\n', stderr);
}

int Usage() {
  std::fputs(
      "usage: vellumctl [--reader-version N] [--progress-flag N] [--url URL] "
      "[--download URL]\n"
      "       vellumctl --get-version | --about | --update | --regserver | "
      "--unregserver\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Session session;
  VellumControlHost host{};
  host.context = &session;
  host.on_reader_downloaded = &OnReaderDownloaded;
  host.on_reader_download = &OnReaderDownload;
  host.on_download_progress = &OnDownloadProgress;
  host.run_progress_dialog = &RunProgressDialog;

  std::string single, download;
  long reader_version = -1, progress_flag = -1;
  std::string url;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--reader-version" && has_value) {
      reader_version = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--progress-flag" && has_value) {
      progress_flag = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--url" && has_value) {
      url = argv[++i];
    } else if (arg == "--download" && has_value) {
      download = argv[++i];
    } else if (arg == "--get-version" || arg == "--about" || arg == "--update" ||
               arg == "--regserver" || arg == "--unregserver") {
      single = arg;
    } else {
      return Usage();
    }
  }
  if (single == "--regserver") return VellumControlRegisterServer() ? 0 : 1;
  if (single == "--unregserver") return VellumControlUnregisterServer() ? 0 : 1;

  VellumControl* control = VellumControlCreate(&host);
  if (!control) return 1;
  if (reader_version >= 0) VellumControlSetReaderVersion(control, reader_version);
  if (progress_flag >= 0) VellumControlSetProgressFlag(control, progress_flag);
  VellumControlSetURL(control, url.c_str());
  int status = 0;
  if (single == "--get-version") {
    char* version = VellumControlGetVersion(control);
    std::printf("%s\n", version ? version : "");
    VellumControlFreeText(version);
  } else if (single == "--about") {
    VellumControlAboutBox(control);
  } else if (single == "--update") {
    VellumControlUpdateSoftware(control);
  } else {
    if (!download.empty()) VellumControlDownloadPlayer(control, download.c_str());
    while (!session.reported && VellumControlTimerRunning(control)) {
      std::this_thread::sleep_for(kTick);
      VellumControlOnTimer(control);
    }
    status = session.present ? 0 : 1;
  }
  VellumControlDestroy(control);
  return status;
}
