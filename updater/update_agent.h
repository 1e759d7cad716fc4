// SPDX-License-Identifier: MIT
// UpdateAgent, the updater's working object, one per entry-point call: it
// fetches the signed update list, works out which program files are newer,
// stages them in "Updater" (each checked against the list's CRC-32, SHA-256
// and length), tells a running shelf that an update waits (message 4025) or
// installs at once, and installs a staged update (close the shelf and the
// readers, install the set, restart the shelf, keep the previous files until
// the restarted shelf answers its self-test).
//
// Every step that refuses something writes why to the updater's log
// (update_records.h). One owner thread; only one agent of a machine's user
// works at a time, guarded by the updater's instance block (Register()).
#ifndef VELLUM_UPDATER_UPDATE_AGENT_H_
#define VELLUM_UPDATER_UPDATE_AGENT_H_

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/single_instance_block.h"
#include "updater/digesting_file_writer.h"
#include "updater/update_download.h"
#include "updater/update_list.h"
#include "updater/update_records.h"

namespace updater {

inline constexpr char kUpdateListPath[] = "/VellumUpdate/UpdateList.aspx";
// Appended to the list's address for its detached signature.
inline constexpr char kSignatureSuffix[] = ".sig";
// Posted to the shelf's main thread once every listed file is staged.
inline constexpr uint32_t kUpdateStagedMessage = 4025;
// At most this many fetches of one file whose checks fail.
inline constexpr int kMaxFetches = 4;

struct UpdateAgentTimings {
  // After the programs have ended, before files are replaced.
  std::chrono::milliseconds settle{2000};
  // After the install, before the shelf is started again.
  std::chrono::milliseconds before_restart{1000};
  // How long the shelf and each reader may take to end when asked to quit.
  std::chrono::milliseconds close_limit{60000};
  // How long the restarted shelf may take to answer its self-test.
  std::chrono::milliseconds self_test_limit{60000};
};

class UpdateAgent {
 public:
  enum class Where { kProgramDirectory, kStagingFolder };

  // `program_directory` as the entry point received it (trailing separators
  // are ignored).
  explicit UpdateAgent(std::string program_directory, UpdateAgentTimings timings = {});
  ~UpdateAgent();
  UpdateAgent(const UpdateAgent&) = delete;
  UpdateAgent& operator=(const UpdateAgent&) = delete;

  // Creates the updater's instance block for the calling thread. False when
  // another entry point runs (or the block cannot be made): do nothing then.
  bool Register();

  // The whole check: list, staging and completion. Sets done() at the end.
  void CheckForUpdates();
  // Closes the programs, installs the staged files and restarts the shelf.
  void ApplyUpdate();

  // 1 needed, -1 not needed, 0 unknown file type.
  int IsUpdateNeeded(int file_type, const std::string& name, const std::string& last_update,
                     const std::string& version, Where where) const;
  // Marks every entry whose staged copy is current and matches its digest.
  void MarkStagedEntries();
  // Fetches, checks and stages every entry not downloaded yet, in list order,
  // each at most kMaxFetches times; sets downloaded and rewrites the state
  // file for each one staged. The next file is received while the previous
  // one is still being written and checked and the one before it recorded,
  // so a file fetched again follows the file after it (or, when its records
  // could not be written, the two after it). Returns once every record is
  // written.
  void DownloadUpdateFiles();

  // The list's address: the test host's when Data/config.ini sets bTest.
  std::string ListAddress() const;
  const std::string& program_directory() const { return dir_; }
  const std::vector<UpdateEntry>& entries() const { return entries_; }
  bool done() const { return done_.load(); }

 private:
  // The accepted list, or std::nullopt (logged) when there is none to use.
  std::optional<UpdateList> FetchTrustedList();
  void Completion();
  // Waits until the accepted serial recorded by FetchTrustedList, if any, is
  // on the disk.
  void AwaitSerialRecord();
  std::string LocalPath(const std::string& name, Where where) const;
  // What becomes of a fetch once its file is written and checked.
  enum class FetchEnd { kStaged, kFetchAgain, kFailed };
  // Makes the staged copy's folder and receives the entry's file into its
  // partial copy; std::nullopt (logged) when the folder cannot be made.
  std::optional<ReceivedFile> FetchUpdateFile(const UpdateEntry& entry);
  // Waits for the fetch's checks; kStaged when they all match, the file still
  // under its partial name.
  FetchEnd StageFetchedFile(const UpdateEntry& entry, int fetch, const ReceivedFile& received);
  // On a thread of its own, while the next files arrive: records the checked
  // file's digest, gives the file its staged name, rewrites the state file
  // and logs. True once staged; on false the partial file is gone.
  std::future<bool> RecordStagedFile(const UpdateEntry& entry, int fetch);
  // Replaces "Updater/update.xml" with `text`.
  bool WriteUpdateState(const std::string& text) const;

  const std::string dir_;  // no trailing separator
  const UpdateAgentTimings timings_;
  std::vector<UpdateEntry> entries_;
  std::unique_ptr<platform::SingleInstanceBlock> own_block_;
  // Made by the first download and kept for the others, so that the
  // writer's blocks and thread are made once per check and the files come
  // over one connection.
  std::unique_ptr<DigestingFileWriter> writer_;
  std::unique_ptr<common::HttpSession> http_session_;
  std::future<bool> serial_record_;  // true once recorded
  // The staged-digests record as last written; only the recording thread of
  // the moment uses it.
  std::optional<StagedDigests> staged_digests_;
  std::atomic<bool> done_{false};
};

}  // namespace updater

#endif  // VELLUM_UPDATER_UPDATE_AGENT_H_
