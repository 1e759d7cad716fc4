// SPDX-License-Identifier: MIT
// vellum-download-driver: runs a download center on a book folder, playing
// the shelf's part, until nothing is left to download. The kill-and-resume
// test kills it at random moments and starts it again.
//
//   vellum-download-driver --folder DIR --program-dir DIR [--request URL --uid USER]
//
// Prints "ready" once the list is loaded, "queued" once the download request
// (when given) has been handled, and "done" when the list is empty; then it
// stops the center and exits with 0.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "common/file_routines.h"
#include "common/http_fetch.h"
#include "downloads/download_center.h"
#include "downloads/download_list_file.h"
#include "downloads/download_request.h"
#include "downloads/testing/test_books.h"
#include "platform/file_system.h"

int main(int argc, char** argv) {
  std::string folder, program_directory, request, uid;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i], value = argv[i + 1];
    if (name == "--folder") folder = value;
    if (name == "--program-dir") program_directory = value;
    if (name == "--request") request = value;
    if (name == "--uid") uid = value;
  }
  if (folder.empty() || program_directory.empty()) {
    std::fprintf(stderr, "usage: vellum-download-driver --folder DIR --program-dir DIR "
                         "[--request URL --uid USER]\n");
    return 2;
  }
  using std::chrono::milliseconds;
  downloads::DownloadTiming timing;
  timing.pass_interval = milliseconds(50);
  timing.retry_interval = milliseconds(300);
  timing.network_timeout = milliseconds(2000);
  common::CreateFolderTree(folder);  // as the command server does when it starts
  downloads::testing::TestHost host(folder, program_directory);
  downloads::DownloadCenter center(folder, &host, timing);
  center.LoadList();
  std::printf("ready\n");
  std::fflush(stdout);

  if (!request.empty()) {
    downloads::DownloadRequestServices services;
    services.fetch = [](const std::string& url) {
      return common::HttpGetWithTimeout(url, std::chrono::seconds(10), [] { return true; });
    };
    bool failed = false;
    services.report_failure = [&failed](const std::string&) { failed = true; };
    downloads::RequestDownload(request, uid, &center, services);
    if (failed) return 1;
    std::printf("queued\n");
    std::fflush(stdout);
  }

  // Done once the saved list is empty too: the list text may still be one
  // built before the request was queued.
  std::string list_file = common::JoinPath(folder, downloads::kDownloadListFileName);
  for (;;) {
    std::string text = center.ListText();
    std::string saved = platform::ReadWholeFile(list_file).value_or("");
    if (text.find("<Root downloads=") != std::string::npos && text.find("<File ") == std::string::npos &&
        downloads::ParseDownloadListFile(saved).empty())
      break;
    std::this_thread::sleep_for(milliseconds(50));
  }
  center.Stop();
  std::printf("done\n");
  std::fflush(stdout);
  return 0;
}
