// SPDX-License-Identifier: MIT
#include "updater/update_agent.h"

#include <algorithm>
#include <ctime>
#include <deque>
#include <future>
#include <thread>

#include "common/file_routines.h"
#include "common/http_fetch.h"
#include "common/instance_blocks.h"
#include "common/release_signature.h"
#include "common/settings.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/profile_file.h"
#include "platform/roots.h"
#include "platform/thread_message.h"
#include "updater/set_install.h"
#include "updater/shelf_restart.h"
#include "updater/update_file_name.h"
#include "updater/update_numbers.h"
#include "updater/update_records.h"
#include "updater/update_state_file.h"

namespace updater {
namespace {

using platform::PathKind;
using platform::SingleInstanceBlock;

// Where the lists come from when a deployment sets nothing: the suite's own
// store, which also serves updates.
constexpr char kDefaultTestHost[] = "http://127.0.0.1:8700";
constexpr size_t kHostBuffer = 128;

// Drops trailing separators of either kind but keeps a lone one, so "/" stays "/" and
// "C:\\Vellum\\\\" becomes "C:\\Vellum".
std::string TrimSeparators(std::string dir) {
  while (dir.size() > 1 && (dir.back() == platform::kPathSeparator || dir.back() == '\\'))
    dir.pop_back();
  return dir;
}

// Empty when the path is not a plain file or [Common] has no such key. Callers treat empty as "not
// set" and fall back.
std::string ProfileValue(const std::string& file, const char* key) {
  if (platform::GetPathKind(file) != PathKind::kFile) return {};
  return platform::ReadProfileString(file, "Common", key, "", kHostBuffer);
}

void Sleep(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

// Waits until no live process holds the block `name`, at most `limit`.
bool AwaitBlockGone(const char* name, std::chrono::milliseconds limit) {
  // Uses the steady clock so a wall-clock change neither stretches nor cuts the wait. The block is
  // polled every 100 ms, so the limit can be overrun by up to one poll.
  auto until = std::chrono::steady_clock::now() + limit;
  while (SingleInstanceBlock::Exists(name)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    Sleep(std::chrono::milliseconds(100));
  }
  return true;
}

// Asks the owner of the block `name` to quit; its thread id when it runs.
void AskToQuit(const char* name) {
  // The block is opened read-only because only its thread id is needed. Nothing is posted when no
  // such block exists, and the call does not wait for the owner to end; AwaitBlockGone does that.
  if (auto block = SingleInstanceBlock::OpenExisting(name, /*read_only=*/true))
    platform::PostToThread(block->thread_id(), {platform::kQuitMessage, 0, 0});
}

}  // namespace

// dir_ is trimmed once here, so every path built later starts from a directory without a trailing
// separator.
UpdateAgent::UpdateAgent(std::string program_directory, UpdateAgentTimings timings)
    : dir_(TrimSeparators(std::move(program_directory))), timings_(timings) {}

UpdateAgent::~UpdateAgent() = default;

bool UpdateAgent::Register() {
  own_block_ = SingleInstanceBlock::CreateOrOpen(common::kUpdaterBlockName);
  // Only a block this call created counts. Opening one another entry point already holds is a
  // failure, and the pointer is dropped so this agent holds nothing.
  if (!own_block_ || !own_block_->created()) {
    own_block_.reset();
    return false;
  }
  // The block publishes the thread to post to, the same field AskToQuit reads from the shelf's and
  // readers' blocks.
  own_block_->set_thread_id(platform::CurrentThreadId());
  own_block_->set_command_line("");
  own_block_->set_window_word(0);
  return true;
}

std::string UpdateAgent::ListAddress() const {
  const std::string data = common::JoinPath(dir_, "Data");
  const std::string config = common::JoinPath(data, "config.ini");
  // bTest counts by its leading decimal, so any value whose leading number is nonzero selects the
  // test host.
  if (platform::GetPathKind(config) == PathKind::kFile &&
      LeadingDecimal(platform::ReadProfileString(config, "Common", "bTest", "0", 32)) != 0) {
    std::string host = ProfileValue(config, "strTestUrl");
    return (host.empty() ? kDefaultTestHost : host) + kUpdateListPath;
  }
  const std::string profile = common::JoinPath(data, "Profile.ini");
  // The order is strUpdateUrl, then strServerUrl, then the built-in default. A missing Profile.ini
  // reads as empty at each step and ends at the default.
  std::string host = ProfileValue(profile, "strUpdateUrl");
  if (host.empty()) host = ProfileValue(profile, "strServerUrl");
  if (host.empty()) host = common::kDefaultServerUrl;
  return host + kUpdateListPath;
}

std::string UpdateAgent::LocalPath(const std::string& name, Where where) const {
  // The staging folder mirrors the program directory's layout, and NativeFileName turns a listed
  // name such as "Pages\\shelf.html" into the platform's form, staged as "Pages/shelf.html" in the
  // tests.
  std::string base = where == Where::kProgramDirectory ? dir_ : StagingFolder(dir_);
  return common::JoinPath(base, NativeFileName(name));
}

int UpdateAgent::IsUpdateNeeded(int file_type, const std::string& name,
                                const std::string& last_update, const std::string& version,
                                Where where) const {
  const std::string path = LocalPath(name, where);
  if (file_type == 1 || file_type == 2)
    return FileVersionNumber(path) < VersionTextNumber(version) ? 1 : -1;
  // Any type other than 1, 2 or 3 gives 0, which CheckForUpdates skips just like -1.
  if (file_type != 3) return 0;
  std::optional<int64_t> modified = platform::FileModifiedTime(path);
  // With no modification time, a missing file is needed, and any other unreadable path is not.
  if (!modified) return platform::GetPathKind(path) == PathKind::kMissing ? 1 : -1;
  std::optional<std::time_t> listed = ParseLastUpdate(last_update);
  // An unparsable listed date never asks for an update, and a parsable one must be strictly later
  // than the file's time.
  return listed && *listed > *modified ? 1 : -1;
}

// The steps run in order: fetch, signature, parse, then serial and expiry. Each failure logs and
// returns nullopt, so nothing downstream ever sees a list that failed a step.
std::optional<UpdateList> UpdateAgent::FetchTrustedList() {
  const std::string address = ListAddress();
  common::HttpAnswer answer = common::HttpFetch(address);
  if (answer.body.empty()) {
    LogUpdate("check: no answer from " + address);
    return std::nullopt;
  }
  common::HttpAnswer signature =
      common::HttpFetch(address + kSignatureSuffix, {.max_body_size = 1024});
  if (signature.status != 200 || !common::VerifyReleaseSignature(answer.body, signature.body)) {
    LogUpdate(std::string("refused: the update list's signature is ") +
              (signature.status != 200 ? "missing" : "not valid for the release key") +
              "; nothing is installed");
    return std::nullopt;
  }
  std::optional<UpdateList> list = ParseUpdateList(answer.body);
  if (!list) {
    LogUpdate("check: the update list is not an XML document with a root element");
    return std::nullopt;
  }
  std::optional<uint64_t> accepted = ReadAcceptedSerial(dir_);
  // ListRefusal gets the accepted serial and the current time. The tests show it refusing serial 9
  // after 10, an expired list and a list without a serial.
  std::string refusal = ListRefusal(*list, accepted, std::time(nullptr));
  if (!refusal.empty()) {
    LogUpdate("refused: " + refusal + "; nothing is installed");
    return std::nullopt;
  }
  // Recorded and flushed on a thread of its own while the files arrive;
  // the check waits for it before anything of this list is offered or
  // installed.
  if (!accepted || *list->serial > *accepted) {
    // dir_ and the serial are copied into the lambda, so the thread reads no agent state. The
    // future must be consumed by AwaitSerialRecord before the check ends.
    serial_record_ = std::async(std::launch::async, [dir = dir_, serial = *list->serial] {
      return WriteAcceptedSerial(dir, serial);
    });
  }
  return list;
}

void UpdateAgent::CheckForUpdates() {
  // Runs before anything is fetched, so a half-finished earlier install is settled first.
  RecoverInterruptedInstall(dir_);
  if (std::optional<UpdateList> list = FetchTrustedList()) {
    for (UpdateEntry& entry : list->catalogues) {
      // Each entry passes three filters in order: a safe name, a need against the program
      // directory, then digests present. Only entries that pass all three are moved into entries_.
      if (std::string why = UnsafeFileNameReason(entry.name); !why.empty()) {
        LogUpdate("refused " + entry.name + ": " + why);
        continue;
      }
      if (IsUpdateNeeded(entry.file_type, entry.name, entry.last_update, entry.version,
                         Where::kProgramDirectory) <= 0)
        continue;
      // Without both a SHA-256 and a length the fetched file could not be fully checked, so the
      // entry is dropped rather than fetched.
      if (entry.sha256.empty() || !entry.length) {
        LogUpdate("refused " + entry.name + ": the list gives no SHA-256 or length for it");
        continue;
      }
      entries_.push_back(std::move(entry));
    }
    if (entries_.empty()) {
      LogUpdate("check: every listed file is current");
    } else {
      // Staged copies left by an earlier check are marked first, so only the rest are fetched.
      MarkStagedEntries();
      DownloadUpdateFiles();
      // Awaited before Completion, so the accepted serial is on the disk before the shelf is told
      // or the install starts.
      AwaitSerialRecord();
      // Completion needs every entry staged. Otherwise what was staged stays, and
      // MarkStagedEntries picks it up on the next check.
      if (std::all_of(entries_.begin(), entries_.end(),
                      [](const UpdateEntry& entry) { return entry.downloaded; }))
        Completion();
      else
        LogUpdate("check: some files could not be staged; the next check fetches them again");
    }
  }
  // Also reached when no list was accepted or nothing was needed. done_ is set only afterwards, so
  // done() implies the serial thread has finished.
  AwaitSerialRecord();
  done_.store(true);
}

void UpdateAgent::AwaitSerialRecord() {
  // get() leaves the future invalid, so a second call skips it, as it skips a future never
  // started.
  if (serial_record_.valid() && !serial_record_.get())
    LogUpdate("check: the list's serial could not be recorded");
}

void UpdateAgent::MarkStagedEntries() {
  StagedDigests digests = ReadStagedDigests(dir_);
  for (UpdateEntry& entry : entries_) {
    // A positive answer against the staging folder means the staged copy is stale or absent, so
    // the entry stays unmarked.
    if (IsUpdateNeeded(entry.file_type, entry.name, entry.last_update, entry.version,
                       Where::kStagingFolder) > 0)
      continue;
    // Current by version or date; staged by us only when its digest agrees.
    auto recorded = digests.find(NativeFileName(entry.name));
    auto check = CheckFile(LocalPath(entry.name, Where::kStagingFolder));
    // All four must hold: the digest record names the file, the recorded and the recomputed
    // SHA-256 both equal the listed one, and the length matches.
    entry.downloaded = recorded != digests.end() && check && check->sha256 == entry.sha256 &&
                       recorded->second.sha256 == entry.sha256 &&
                       check->length == *entry.length;
  }
}

// Each pass fetches one file, joins the previous recording, then checks the previous fetch. For
// entries A and B: pass 1 fetches A; pass 2 fetches B, checks A and starts recording A; pass 3
// joins A's record, checks B and records it; pass 4 joins B's record.
void UpdateAgent::DownloadUpdateFiles() {
  struct Fetch {
    UpdateEntry* entry;
    int number;  // 1 for the first fetch of the entry
  };
  struct Recording {
    Fetch fetch;
    std::future<bool> recorded;
  };
  std::deque<Fetch> next;
  for (UpdateEntry& entry : entries_)
    if (!entry.downloaded) next.push_back({&entry, 1});
  if (next.empty()) return;
  if (!writer_) writer_ = std::make_unique<DigestingFileWriter>();
  if (!http_session_) http_session_ = std::make_unique<common::HttpSession>();
  // The fetch received last, whose file the writer may still be writing, and
  // the one before it, whose records may still be being written.
  std::optional<std::pair<Fetch, ReceivedFile>> writing;
  std::optional<Recording> recording;
  // The loop ends only when nothing is queued, awaiting its checks or being recorded, so every
  // recording future is joined before returning.
  while (!next.empty() || writing || recording) {
    std::optional<std::pair<Fetch, ReceivedFile>> received;
    if (!next.empty()) {
      Fetch fetch = next.front();
      next.pop_front();
      // A nullopt here, when the staged folder cannot be made, drops the fetch without a retry.
      if (std::optional<ReceivedFile> file = FetchUpdateFile(*fetch.entry))
        received.emplace(fetch, *file);
    }
    if (recording) {
      Fetch fetch = recording->fetch;
      // This get() blocks, so one recording thread ends before the next starts, since both use
      // staged_digests_.
      if (recording->recorded.get())
        fetch.entry->downloaded = true;
      else if (fetch.number < kMaxFetches)
        next.push_front({fetch.entry, fetch.number + 1});
      recording.reset();
    }
    if (writing) {
      auto& [fetch, file] = *writing;
      // This waits for the writer on the file received one pass earlier, so its write overlaps
      // this pass's fetch.
      switch (StageFetchedFile(*fetch.entry, fetch.number, file)) {
        case FetchEnd::kStaged:
          recording.emplace(Recording{fetch, RecordStagedFile(*fetch.entry, fetch.number)});
          break;
        case FetchEnd::kFetchAgain:
          next.push_front({fetch.entry, fetch.number + 1});
          break;
        case FetchEnd::kFailed:
          break;
      }
    }
    // This pass's file is checked in the next pass; a nullopt clears writing.
    writing = std::move(received);
  }
}

std::optional<ReceivedFile> UpdateAgent::FetchUpdateFile(const UpdateEntry& entry) {
  const std::string staged = LocalPath(entry.name, Where::kStagingFolder);
  // The text up to the last separator is the staged file's parent; for a top-level name that is
  // the staging folder itself.
  if (!common::CreateFolderTree(staged.substr(0, staged.rfind(platform::kPathSeparator)))) {
    LogUpdate("stage " + entry.name + ": cannot create its folder in the staging folder");
    return std::nullopt;
  }
  // The writer fills the partial name. The staged name itself is taken only in RecordStagedFile,
  // after the checks.
  return ReceiveFile(entry.url, staged + kDownloadSuffix, *entry.length, *http_session_,
                     *writer_);
}

UpdateAgent::FetchEnd UpdateAgent::StageFetchedFile(const UpdateEntry& entry, int fetch,
                                                    const ReceivedFile& received) {
  const std::string partial = LocalPath(entry.name, Where::kStagingFolder) + kDownloadSuffix;
  FetchedFile fetched = AwaitFetchedFile(received, *writer_);
  std::string problem;
  // Only the first failing check is reported, in this order: answer, overlength, CRC-32, length,
  // SHA-256. A forged file can match CRC-32 and length, so the SHA-256 comparison decides.
  if (!fetched.answered)
    problem = "no answer";
  else if (fetched.too_long)
    problem = "the file is longer than the listed " + std::to_string(*entry.length) + " bytes";
  else if (fetched.check.crc32 != entry.checksum)
    problem = "CRC-32 " + std::to_string(fetched.check.crc32) + " differs from the listed " +
              std::to_string(entry.checksum);
  else if (fetched.check.length != *entry.length)
    problem = "the file has " + std::to_string(fetched.check.length) + " bytes, not the listed " +
              std::to_string(*entry.length);
  else if (fetched.check.sha256 != entry.sha256)
    problem = "the SHA-256 differs from the listed one";
  // Versioned files are also compared with the installed copy. A list naming a higher version text
  // still cannot install an older binary; equal versions pass.
  if (problem.empty() && (entry.file_type == 1 || entry.file_type == 2)) {
    int64_t fetched_version = FileVersionNumber(partial);
    int64_t installed = FileVersionNumber(LocalPath(entry.name, Where::kProgramDirectory));
    if (fetched_version < installed) {
      platform::RemoveFile(partial);
      LogUpdate("refused " + entry.name + ": the fetched file's version " +
                std::to_string(fetched_version) + " is older than the installed " +
                std::to_string(installed));
      // A downgrade is final and is not fetched again.
      return FetchEnd::kFailed;
    }
  }
  if (problem.empty()) return FetchEnd::kStaged;
  platform::RemoveFile(partial);
  LogUpdate("stage " + entry.name + ", fetch " + std::to_string(fetch) + ": " + problem);
  // A file longer than listed is not what was signed; fetching it again
  // would only read it again.
  if (fetched.too_long || fetch >= kMaxFetches) return FetchEnd::kFailed;
  return FetchEnd::kFetchAgain;
}

std::future<bool> UpdateAgent::RecordStagedFile(const UpdateEntry& entry, int fetch) {
  // The state file as it stands once this entry is staged; the entry itself
  // is marked when the recording has succeeded.
  std::vector<UpdateEntry> state = entries_;
  state[&entry - entries_.data()].downloaded = true;
  // Everything the thread needs is captured by value except this, which serves LocalPath, dir_ and
  // staged_digests_.
  return std::async(std::launch::async, [this, name = entry.name, fetch,
                                         digest = StagedDigest{entry.sha256, *entry.length},
                                         text = UpdateStateText(state)] {
    const std::string staged = LocalPath(name, Where::kStagingFolder);
    const std::string partial = staged + kDownloadSuffix;
    // The digest is on the disk before the file takes its staged name.
    if (!staged_digests_) staged_digests_ = ReadStagedDigests(dir_);
    (*staged_digests_)[NativeFileName(name)] = digest;
    // If either step fails, the staged name is not taken from this fetch and the state file is not
    // rewritten.
    if (WriteStagedDigests(dir_, *staged_digests_) && platform::RenamePath(partial, staged)) {
      WriteUpdateState(text);
      LogUpdate("staged " + name + " after " + std::to_string(fetch) + " fetch(es)");
      return true;
    }
    staged_digests_.reset();  // read again: the disk holds what was written
    // The partial copy is removed, so a further fetch receives the file afresh.
    platform::RemoveFile(partial);
    LogUpdate("stage " + name + ", fetch " + std::to_string(fetch) +
              ": cannot write the staged copy");
    return false;
  });
}

// The record is rewritten after every staged file and nothing reads it back
// before it is installed, when it is copied and flushed like every staged
// file: replaced whole, but not flushed each time.
bool UpdateAgent::WriteUpdateState(const std::string& text) const {
  const std::string folder = StagingFolder(dir_);
  // Creates the staging folder if needed, then replaces update.xml whole.
  return common::CreateFolderTree(folder) &&
         platform::ReplaceFile(common::JoinPath(folder, kStateFileName), text);
}

void UpdateAgent::Completion() {
  // A running shelf is only told, and the install is left to it. Without one, any reader is asked
  // to quit and the install runs here, on the check's thread.
  if (auto shelf = SingleInstanceBlock::OpenExisting(common::kShelfBlockName, true)) {
    platform::PostToThread(shelf->thread_id(), {kUpdateStagedMessage, 0, 0});
    LogUpdate("check: every file is staged; the shelf is told");
    return;
  }
  AskToQuit(common::kReaderBlockName);
  LogUpdate("check: every file is staged and no shelf runs; installing now");
  ApplyUpdate();
}

// The order matters: settle an interrupted install, read the shelf's command line, ask the shelf
// and readers to quit, wait for both blocks to go, and only then replace files.
void UpdateAgent::ApplyUpdate() {
  RecoverInterruptedInstall(dir_);
  std::optional<std::vector<std::string>> restart;
  if (auto shelf = SingleInstanceBlock::OpenExisting(common::kShelfBlockName, true)) {
    std::string why;
    // Read before the quit message, while the shelf's block and its command line still exist.
    restart = ShelfRestartArguments(shelf->command_line(), dir_, &why);
    if (!restart) LogUpdate("install: the shelf will not be started again: " + why);
    platform::PostToThread(shelf->thread_id(), {platform::kQuitMessage, 0, 0});
  }
  AskToQuit(common::kReaderBlockName);
  // Each wait may take up to close_limit, and the reader's wait is skipped once the shelf's times
  // out. On timeout no file is touched.
  if (!AwaitBlockGone(common::kShelfBlockName, timings_.close_limit) ||
      !AwaitBlockGone(common::kReaderBlockName, timings_.close_limit)) {
    LogUpdate("install: the shelf or a reader did not end in time; nothing is installed");
    return;
  }
  Sleep(timings_.settle);
  InstallOutcome outcome = InstallStagedFiles(dir_);
  if (outcome == InstallOutcome::kNothing) LogUpdate("install: nothing newer is staged");
  if (outcome == InstallOutcome::kFailed) LogUpdate("install: failed; the previous files stay");
  // With no shelf to restart, a successful install is confirmed at once; with one, confirmation
  // waits for the self-test.
  if (outcome == InstallOutcome::kInstalled && !restart) {
    ConfirmInstall(dir_);
    LogUpdate("install: done");
    return;
  }
  if (!restart) return;
  Sleep(timings_.before_restart);
  // The shelf runs on its own, not as a child of the updater, which ends
  // (and whose library is unloaded) long before the shelf does.
  std::string error;
  bool started = platform::StartDetachedProcess(*restart, &error);
  if (!started) LogUpdate("install: the shelf could not be started again: " + error);
  // Only a fresh install needs the self-test. After kNothing or kFailed, the shelf was restarted
  // on the files it already had.
  if (outcome != InstallOutcome::kInstalled) return;
  // A shelf that failed to start is not awaited, and the install is rolled back as if it had not
  // answered.
  if (started && AwaitShelfSelfTest(timings_.self_test_limit)) {
    ConfirmInstall(dir_);
    LogUpdate("install: done; the restarted shelf answered its self-test");
    return;
  }
  LogUpdate("install: the restarted shelf did not answer its self-test; the previous files "
            "come back");
  AskToQuit(common::kShelfBlockName);
  // The restarted shelf is stopped before the rollback, and the wait's result is not checked. The
  // shelf is then started once more on the previous files.
  AwaitBlockGone(common::kShelfBlockName, timings_.close_limit);
  RollBackInstall(dir_);
  platform::StartDetachedProcess(*restart);
}

}  // namespace updater
