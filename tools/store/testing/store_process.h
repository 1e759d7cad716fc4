// SPDX-License-Identifier: MIT
// Runs vellum-store as a child process for one test, on 127.0.0.1 and a free
// port, and steers it through its control routes.
//
// One owner thread. The store ends when the object is destroyed (its input
// is closed; it is killed if it does not end by itself).
#ifndef VELLUM_TOOLS_STORE_TESTING_STORE_PROCESS_H_
#define VELLUM_TOOLS_STORE_TESTING_STORE_PROCESS_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace store::testing {

class StoreProcess {
 public:
  // Starts the store on `folder` with extra command-line arguments (such as
  // {"--fault", "throttle=100000"}). nullptr when it did not report its port.
  static std::unique_ptr<StoreProcess> Start(const std::string& folder,
                                             const std::vector<std::string>& args = {});
  ~StoreProcess();

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(const std::string& path) const;
  // The address of the store's download answer for these comma-separated ids.
  std::string DownloadRequestUrl(const std::string& ids) const;

  // Replaces the fault plan of `book` (of every book when empty) with
  // `options` written as a query ("drop-after=1000&count=1"). False when the
  // store refused them.
  bool SetFault(const std::string& book, const std::string& options);
  bool Reset();
  // The store's request log, one entry per answered request.
  std::vector<std::string> Log();

 private:
  StoreProcess(std::unique_ptr<platform::ChildProcess> child, int port)
      : child_(std::move(child)), port_(port) {}
  std::string Get(const std::string& path, bool* ok);
  std::unique_ptr<platform::ChildProcess> child_;
  int port_;
};

}  // namespace store::testing

#endif  // VELLUM_TOOLS_STORE_TESTING_STORE_PROCESS_H_
