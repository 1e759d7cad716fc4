// SPDX-License-Identifier: MIT
// Downloads the reader program in parallel byte ranges, checks it and writes
// it: a probe learns the length and whether the server takes ranges, then
// up to five parts each fetch their share on a thread of their own until they
// have it or are stopped. The shares are whole runs of the signature's chunks
// (common/release_signature.h), so a file of fewer than five chunks comes in
// fewer parts. Each part writes its bytes into a temporary file beside the
// program's place as they arrive (gathered in runs of a chunk), and keeps
// the CRC-32 of its share and the SHA-256 of each of its chunks: nothing is
// read back.
// Progress() is polled by the owner; once every part is complete it checks
// the file (CRC-32 trailer, length, signature) and only then renames it into
// place, as any download is written: the system moves it to the disk later,
// nothing waits for that. A download that fails its checks, is
// stopped before it is complete or is dropped leaves no file behind.
//
// Safety: only addresses on the configured store hosts are fetched; the
// announced length is capped before anything is reserved; the data must
// carry the suite's release signature (published at the address plus
// ".sig") before it is put in place.
//
// Threads: one owner thread calls every method; the parts run on their own
// threads and share with the owner only their atomic offsets and flags. Each
// part writes only its own range of the file, its own CRC and chunk digests,
// which the owner reads once the part's offset has reached its end.
#ifndef VELLUM_CONTROL_READER_DOWNLOADER_H_
#define VELLUM_CONTROL_READER_DOWNLOADER_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/release_signature.h"
#include "platform/prompt.h"
#include "platform/replacement_file.h"
#include "platform/user_language.h"

namespace control {

// The download's error codes, as the page sees them.
enum ReaderError : uint32_t {
  kNoError = 0,
  kChecksumMismatch = 1,  // the trailer is not the CRC-32 of the data
  kDataTooShort = 2,      // 4 bytes or fewer
  kBadSignature = 3,      // the release signature is missing or wrong
  kAddressRefused = 4,    // the address is not on a store host
  kTooLarge = 5,          // the announced length is above kMaxReaderBytes
};

inline constexpr int kReaderPartCount = 5;
inline constexpr uint64_t kMaxReaderBytes = 256ull * 1024 * 1024;

struct DownloaderTimings {
  std::chrono::milliseconds timeout{30000};  // connecting, and a silent peer
  // The wait before retrying a part after an attempt that brought nothing;
  // it doubles up to backoff_max, and starts over once bytes arrive.
  std::chrono::milliseconds backoff_first{100};
  std::chrono::milliseconds backoff_max{3200};
};

// One share of the file: bytes [start, end), `current` the next to fetch.
struct DownloadPart {
  int64_t start = 0;
  int64_t end = 0;
  std::atomic<int64_t> current{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> attempted{false};  // set at the end of every attempt
  std::atomic<int> attempts{0};
  // The CRC-32 of the part's bytes in [start, current) that come before the
  // trailer; only the part's thread touches it while the part runs.
  uint32_t crc = 0;
  // The SHA-256 of each chunk of [start, end), taken as its bytes arrive;
  // only the part's thread touches it while the part runs.
  std::unique_ptr<common::SetupChunkHasher> hashes;
  std::thread thread;
};

class ReaderDownloader {
 public:
  // REQUIRES: `prompter` outlives the downloader.
  ReaderDownloader(std::string url, std::string local_path, platform::Prompter* prompter,
                   platform::UserLanguage language, DownloaderTimings timings = {});
  // Stops the parts and waits for their threads.
  ~ReaderDownloader();
  ReaderDownloader(const ReaderDownloader&) = delete;
  ReaderDownloader& operator=(const ReaderDownloader&) = delete;

  // Asks the server for the length, the ranges and the signature (blocks up
  // to the time-out). A length of 0 means the probe failed; an address off
  // the store hosts or a length above the cap sets the error instead.
  void Probe();
  // Starts the parts when the probe found a length. Their file is made
  // first; while it cannot be, the user is asked to retry, and a cancel ends
  // the download with nothing fetched.
  void StartParts();

  // The percentage received (0 without parts), or -1 once every part is
  // complete (or the download failed or was given up before it began). At
  // the first -1 the file is checked and, when good, put in place; a commit
  // the user cancels is tried again at the next call.
  long Progress();

  // Sets every part's stop flag and waits for the part threads to end; the
  // file of an incomplete download is removed.
  void Stop();

  const std::string& url() const { return url_; }
  const std::string& local_path() const { return local_path_; }
  int64_t total_length() const { return total_length_; }
  bool ranges_supported() const { return ranges_supported_; }
  bool written() const { return written_; }
  uint32_t error_code() const { return error_code_; }
  const std::vector<std::unique_ptr<DownloadPart>>& parts() const { return parts_; }

 private:
  void RunPart(DownloadPart& part);
  // One connection; true when it brought at least one byte.
  bool Attempt(DownloadPart& part);
  // Writes `bytes` at the part's offset, adds them to its CRC and digests and
  // moves the offset past them; false when they cannot be written.
  bool Keep(DownloadPart& part, std::string_view bytes);
  // Waits `delay` or until the part is stopped.
  void Pause(DownloadPart& part, std::chrono::milliseconds delay);
  void Finish();
  // The verdict on the complete file: kNoError or the reason to refuse it.
  uint32_t Check();
  bool WriteProgram();
  // Shows the "cannot update the file" prompt; true when the user retries.
  bool AskToRetry();

  const std::string url_;
  const std::string local_path_;
  platform::Prompter* const prompter_;
  const platform::UserLanguage language_;
  const DownloaderTimings timings_;
  int64_t total_length_ = 0;
  bool ranges_supported_ = false;
  std::optional<std::string> signature_;
  bool checked_ = false;  // the data passed its checks
  bool written_ = false;
  bool given_up_ = false;  // the file could not be made and the user cancelled
  uint32_t error_code_ = kNoError;
  std::unique_ptr<platform::ReplacementFile> file_;  // parts fill their own ranges
  std::vector<std::unique_ptr<DownloadPart>> parts_;
  std::mutex pause_mu_;
  std::condition_variable pause_cv_;
};

}  // namespace control

#endif  // VELLUM_CONTROL_READER_DOWNLOADER_H_
