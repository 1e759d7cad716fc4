// SPDX-License-Identifier: MIT
#include "control/reader_downloader.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "common/http_fetch.h"
#include "common/http_transfer.h"
#include "common/http_url.h"
#include "common/release_signature.h"
#include "control/control_strings.h"
#include "control/store_hosts.h"
#include "tools/crc32.h"

namespace control {
namespace {

constexpr size_t kTrailerBytes = 4;
constexpr size_t kSignatureBytes = 64;
// A part's body arrives in pieces of up to this many bytes, which the
// connection hands over 16 KiB at a time.
constexpr size_t kReceiveBufferBytes = 512 * 1024;
// A part keeps what arrives in runs of this size (one signature chunk):
// every write to the file costs a call and its lock, so 16 KiB pieces cost
// more than gathering them.
constexpr size_t kKeepBytes = 64 * 1024;

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The value of header `name` in a raw header block (names compared without
// case), trimmed of white space; nullopt when the block has no such line.
std::optional<std::string> HeaderValue(std::string_view block, std::string_view name) {
  while (!block.empty()) {
    size_t eol = block.find('\n');
    std::string_view line = block.substr(0, eol);
    block.remove_prefix(eol == std::string_view::npos ? block.size() : eol + 1);
    if (line.size() <= name.size() || line[name.size()] != ':') continue;
    if (!std::ranges::equal(line.substr(0, name.size()), name,
                            [](char a, char b) { return Lower(a) == Lower(b); }))
      continue;
    std::string_view value = line.substr(name.size() + 1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front())))
      value.remove_prefix(1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
      value.remove_suffix(1);
    return std::string(value);
  }
  return std::nullopt;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return Lower(x) == Lower(y); });
}

// The first byte of a "Content-Range: bytes first-last/size" value.
std::optional<int64_t> RangeStart(const std::string& value) {
  std::string_view text = value;
  if (!text.starts_with("bytes ")) return std::nullopt;
  text.remove_prefix(6);
  int64_t first = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), first);
  if (ec != std::errc() || end == text.data() + text.size() || *end != '-') return std::nullopt;
  return first;
}

}  // namespace

ReaderDownloader::ReaderDownloader(std::string url, std::string local_path,
                                   platform::Prompter* prompter, platform::UserLanguage language,
                                   DownloaderTimings timings)
    : url_(std::move(url)),
      local_path_(std::move(local_path)),
      prompter_(prompter),
      language_(language),
      timings_(timings) {}

ReaderDownloader::~ReaderDownloader() { Stop(); }

void ReaderDownloader::Probe() {
  std::optional<common::HttpUrl> address = common::ParseHttpUrl(url_);
  if (!address) return;
  if (!IsStoreHost(address->host)) {
    error_code_ = kAddressRefused;
    return;
  }
  common::HttpTransferRequest request;
  request.url = *address;
  request.connect_timeout = timings_.timeout;
  request.stall_timeout = timings_.timeout;
  request.max_body_size = kMaxReaderBytes;
  std::optional<common::HttpAnswerHead> head;
  // Only the header is wanted: refusing the body ends the exchange there.
  request.accept_head = [&head](const common::HttpAnswerHead& answer) {
    head = answer;
    return false;
  };
  common::RunHttpTransfer(request);
  if (!head || head->status != 200 || !head->content_length) return;
  if (*head->content_length > kMaxReaderBytes) {
    error_code_ = kTooLarge;
    return;
  }
  std::optional<std::string> ranges = HeaderValue(head->header_block, "Accept-Ranges");
  ranges_supported_ = ranges && EqualsNoCase(*ranges, "bytes");
  total_length_ = static_cast<int64_t>(*head->content_length);

  common::HttpFetchOptions options;
  options.max_body_size = kSignatureBytes;
  common::HttpAnswer signature = common::HttpFetch(url_ + ".sig", options);
  if (signature.status == 200 && signature.body.size() == kSignatureBytes)
    signature_ = std::move(signature.body);
}

void ReaderDownloader::StartParts() {
  if (total_length_ <= 0 || !parts_.empty() || given_up_) return;
  // Bytes that cannot be kept are not worth fetching: the file comes first.
  while (!(file_ = platform::ReplacementFile::Create(local_path_,
                                                     static_cast<uint64_t>(total_length_)))) {
    if (!AskToRetry()) {
      given_up_ = true;
      return;
    }
  }
  // With ranges, the chunks are shared out as evenly as whole chunks allow.
  const auto chunks = static_cast<int64_t>(common::SetupChunkCount(total_length_));
  const int64_t count = ranges_supported_ ? std::min<int64_t>(kReaderPartCount, chunks) : 1;
  const auto chunk_bytes = static_cast<int64_t>(common::kSetupChunkBytes);
  for (int64_t i = 0; i < count; ++i) {
    auto part = std::make_unique<DownloadPart>();
    part->start = chunks * i / count * chunk_bytes;
    part->end = std::min(total_length_, chunks * (i + 1) / count * chunk_bytes);
    part->current = part->start;
    part->hashes = std::make_unique<common::SetupChunkHasher>(part->end - part->start);
    parts_.push_back(std::move(part));
  }
  for (auto& part : parts_) {
    DownloadPart* p = part.get();
    p->thread = std::thread([this, p] { RunPart(*p); });
  }
}

void ReaderDownloader::RunPart(DownloadPart& part) {
  std::chrono::milliseconds backoff = timings_.backoff_first;
  while (!part.stop.load() && part.current.load() < part.end) {
    if (!ranges_supported_ && part.current.load() > 0) {
      part.current.store(0);
      part.crc = 0;
      part.hashes = std::make_unique<common::SetupChunkHasher>(part.end);
    }
    bool brought_bytes = Attempt(part);
    part.attempts.fetch_add(1);
    part.attempted.store(true);
    if (part.stop.load() || part.current.load() >= part.end) break;
    // A connection that closed early or brought nothing: wait before the
    // next one, longer each time it brings nothing.
    if (brought_bytes) backoff = timings_.backoff_first;
    Pause(part, backoff);
    if (!brought_bytes) backoff = std::min(backoff * 2, timings_.backoff_max);
  }
}

bool ReaderDownloader::Attempt(DownloadPart& part) {
  const int64_t from = part.current.load();
  common::HttpTransferRequest request;
  request.url = *common::ParseHttpUrl(url_);
  if (ranges_supported_ && from > 0)
    request.headers = "Range: bytes=" + std::to_string(from) + "-\r\n";
  request.connect_timeout = timings_.timeout;
  request.stall_timeout = timings_.timeout;
  request.max_body_size = static_cast<size_t>(total_length_);
  request.receive_buffer_bytes = kReceiveBufferBytes;
  int64_t skip = 0;  // bytes before `from` in a whole-file answer
  request.accept_head = [&](const common::HttpAnswerHead& head) {
    if (head.status == 200) {
      skip = from;
      return true;
    }
    if (head.status != 206) return false;
    std::optional<std::string> range = HeaderValue(head.header_block, "Content-Range");
    std::optional<int64_t> start = range ? RangeStart(*range) : std::nullopt;
    return start && *start == from;
  };
  bool brought_bytes = false;
  std::string run;  // arrived, not yet kept
  run.reserve(kKeepBytes);
  auto keep_run = [&] {
    bool kept = Keep(part, run);
    brought_bytes = brought_bytes || (kept && !run.empty());
    run.clear();
    return kept;
  };
  request.take_body = [&](std::string_view bytes) {
    size_t skipped =
        static_cast<size_t>(std::min<int64_t>(skip, static_cast<int64_t>(bytes.size())));
    bytes.remove_prefix(skipped);
    skip -= static_cast<int64_t>(skipped);
    const int64_t at = part.current.load(std::memory_order_relaxed) + static_cast<int64_t>(run.size());
    bytes = bytes.substr(
        0, static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(bytes.size()), part.end - at)));
    run.append(bytes);
    const bool complete = at + static_cast<int64_t>(bytes.size()) == part.end;
    if ((run.size() >= kKeepBytes || complete) && !keep_run()) return false;
    return !complete;  // a complete part hangs up
  };
  request.keep_going = [&part] { return !part.stop.load(); };
  common::RunHttpTransfer(request);
  // What arrived before the connection ended counts: the next attempt goes on after it.
  if (!run.empty()) keep_run();
  return brought_bytes;
}

bool ReaderDownloader::Keep(DownloadPart& part, std::string_view bytes) {
  const int64_t at = part.current.load(std::memory_order_relaxed);
  if (!file_->WriteAt(static_cast<uint64_t>(at), bytes)) return false;
  // The trailer is the CRC of the bytes before it, so its own bytes stay out.
  const int64_t crc_end = total_length_ - static_cast<int64_t>(kTrailerBytes);
  const int64_t checked = std::clamp<int64_t>(crc_end - at, 0, static_cast<int64_t>(bytes.size()));
  part.crc = tools::Crc32(bytes.substr(0, static_cast<size_t>(checked)), part.crc);
  part.hashes->Update(bytes);
  part.current.store(at + static_cast<int64_t>(bytes.size()), std::memory_order_release);
  return true;
}

void ReaderDownloader::Pause(DownloadPart& part, std::chrono::milliseconds delay) {
  std::unique_lock<std::mutex> lock(pause_mu_);
  pause_cv_.wait_for(lock, delay, [&part] { return part.stop.load(); });
}

void ReaderDownloader::Stop() {
  {
    std::lock_guard<std::mutex> lock(pause_mu_);
    for (auto& part : parts_) part->stop.store(true);
  }
  pause_cv_.notify_all();
  bool complete = true;
  for (auto& part : parts_) {
    if (part->thread.joinable()) part->thread.join();
    if (part->current.load() < part->end) complete = false;
  }
  // Stopped parts never resume: what they fetched can never be checked.
  if (!complete) file_.reset();
}

long ReaderDownloader::Progress() {
  if (parts_.empty()) return error_code_ != kNoError || given_up_ ? -1 : 0;
  int64_t received = 0;
  bool complete = true;
  for (const auto& part : parts_) {
    int64_t current = part->current.load(std::memory_order_acquire);
    received += current - part->start;
    if (current < part->end) complete = false;
  }
  if (!complete) return static_cast<long>(received * 100 / total_length_);
  if (!written_) Finish();
  return -1;
}

void ReaderDownloader::Finish() {
  if (error_code_ != kNoError || !file_) return;  // the verdict does not change
  if (!checked_) {
    error_code_ = Check();
    if (error_code_ != kNoError) {
      file_.reset();
      return;
    }
    checked_ = true;
  }
  written_ = WriteProgram();
  if (written_) file_.reset();
}

uint32_t ReaderDownloader::Check() {
  const auto length = static_cast<uint64_t>(total_length_);
  if (length <= kTrailerBytes) return kDataTooShort;
  // A trailer that cannot be read back cannot be compared: it counts as wrong.
  std::optional<std::string> bytes = file_->ReadAt(length - kTrailerBytes, kTrailerBytes);
  if (!bytes) return kChecksumMismatch;
  uint32_t trailer = 0;
  for (size_t i = 0; i < kTrailerBytes; ++i)
    trailer |= static_cast<uint32_t>(static_cast<unsigned char>((*bytes)[i])) << (8 * i);
  // Each part kept the CRC of its share and its chunks' digests on the way in.
  const int64_t crc_end = total_length_ - static_cast<int64_t>(kTrailerBytes);
  uint32_t crc = 0;
  std::vector<common::Sha256Digest> digests;
  for (const auto& part : parts_) {
    const int64_t share = std::clamp<int64_t>(crc_end - part->start, 0, part->end - part->start);
    crc = tools::Crc32Combine(crc, part->crc, static_cast<uint64_t>(share));
    std::vector<common::Sha256Digest> own = part->hashes->Digests();
    digests.insert(digests.end(), own.begin(), own.end());
  }
  if (crc != trailer) return kChecksumMismatch;
  if (!signature_ || !common::VerifySetupSignature(length, digests, *signature_))
    return kBadSignature;
  return kNoError;
}

bool ReaderDownloader::WriteProgram() {
  // The written file keeps a trailer that starts with 0.
  const uint64_t trailer_at = static_cast<uint64_t>(total_length_) - kTrailerBytes;
  while (!file_->WriteAt(trailer_at, std::string_view("\0", 1)) ||
         !file_->Commit(platform::FileMode::kProgram, platform::CommitDurability::kWrittenBack)) {
    if (!AskToRetry()) return false;
  }
  return true;
}

bool ReaderDownloader::AskToRetry() {
  platform::Prompt prompt{kMessageCaption, FileLockedMessage(local_path_, language_),
                          platform::PromptButtons::kRetryCancel, platform::PromptAnswer::kCancel};
  return prompter_->Show(prompt) == platform::PromptAnswer::kRetry;
}

}  // namespace control
