// SPDX-License-Identifier: MIT
#include "downloads/download_center.h"

#include <algorithm>
#include <cstdio>

#include "bookfile/book_location.h"
#include "common/codecs.h"
#include "common/file_routines.h"
#include "downloads/download_list_file.h"
#include "platform/file_system.h"

namespace downloads {
namespace {

using Clock = std::chrono::steady_clock;
using common::XmlEscape;

// The XML declaration with no line break after it; the list text and TakeFinished's text both
// begin with it, while kEmptyListText carries its own declaration with CRLF breaks.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>";
// The text ListText returns before the first pass and again once stopping has begun, because
// RebuildListText puts it in place as soon as stopping_ is set.
constexpr char kEmptyListText[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<Root>\r\n</Root>\r\n";

// The capitalised spellings that the list text and the finished text use for every flag attribute.
const char* Flag(bool value) { return value ? "True" : "False"; }

// Splits on every comma and keeps empty pieces: "x,y" gives "x" then "y", "a,,b" gives "a", "" and
// "b", and "" gives one empty id. An empty id simply matches no queued entry in the callers.
std::vector<std::string_view> SplitIds(std::string_view ids) {
  std::vector<std::string_view> out;
  for (;;) {
    size_t comma = ids.find(',');
    out.push_back(ids.substr(0, comma));
    if (comma == std::string_view::npos) return out;
    ids.remove_prefix(comma + 1);
  }
}

// One <File> opening tag of the list text; every value escaped.
std::string FileTag(const DownloadItem& item, float position, int times, bool pause, bool error,
                    bool wait) {
  // The two numbers and the text between them; the piece opens with the closing quote of the date
  // attribute. A position of 0.456 prints as "0.46", and any negative position prints as "0.00".
  // snprintf truncates rather than overrun the 64 bytes.
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "\" pos=\"%1.2f\" times=\"%d\" pause=\"",
                position < 0 ? 0.0 : position, times);
  // Every value taken from the store goes through XmlEscape, so quotes or angle brackets in a name
  // cannot end its attribute.
  return "<File name=\"" + XmlEscape(item.name) + "\" id=\"" + XmlEscape(item.book_id) +
         "\" size=\"" + XmlEscape(item.file_size) + "\" date=\"" + XmlEscape(item.publish_date) +
         numbers + Flag(pause) + "\" error=\"" + Flag(error) + "\" wait=\"" + Flag(wait) + "\">";
}

}  // namespace

// list_text_ starts as the empty list, so ListText has an answer before the worker's first pass.
DownloadCenter::DownloadCenter(std::string folder, DownloadHost* host, DownloadTiming timing)
    : folder_(std::move(folder)), host_(host), timing_(timing), list_text_(kEmptyListText) {}

// Stop comes first: it joins the worker, which stops and drops every transfer, and it saves the
// list before the entries are destroyed.
DownloadCenter::~DownloadCenter() {
  Stop();
  std::lock_guard<std::mutex> lock(list_mu_);
  queue_.clear();
  finished_.clear();
}

// The place of a finished book; a regular file there means the book has arrived and needs no
// transfer.
std::string DownloadCenter::FinalPath(const std::string& book_id) const {
  return bookfile::BookFilePath(folder_, book_id);
}

void DownloadCenter::LoadList() {
  std::string path = common::JoinPath(folder_, kDownloadListFileName);
  // A missing file reads as the empty text, which parses to an empty queue.
  std::vector<DownloadItem> items = ParseDownloadListFile(platform::ReadWholeFile(path).value_or(""));
  {
    std::lock_guard<std::mutex> lock(list_mu_);
    for (DownloadItem& item : items) {
      std::string final_path = FinalPath(item.book_id);
      if (platform::GetPathKind(final_path) == platform::PathKind::kFile) {
        // It arrived; registering it again completes a registration that a
        // crash may have cut short.
        arrived_.push_back(final_path);
        // Setting list_changed_ makes the first pass save the list without this entry.
        list_changed_ = true;
        continue;
      }
      // SameBookId decides duplicates, so in the load test an entry "P3" after "p3" is dropped and
      // only the first is kept.
      if (FindQueuedLocked(item.book_id)) {  // one entry per book
        list_changed_ = true;
        continue;
      }
      queue_.push_back(std::make_unique<DownloadItem>(std::move(item)));
    }
  }
  // Starts only after the queue is filled. Assigning over a joinable std::thread terminates the
  // program, which is why LoadList may run only once.
  worker_ = std::thread([this] { Work(); });
}

void DownloadCenter::Work() {
  {
    std::lock_guard<std::mutex> lock(list_mu_);
    // Books found at load are registered on the worker, under the list lock, before any transfer
    // starts.
    for (const std::string& path : arrived_) host_->RegisterBookFile(path);
    arrived_.clear();
  }
  // Scheduling once before the first wait lets the queued entries start without waiting a whole
  // interval.
  ScheduleTransfers();
  const Clock::time_point start = Clock::now();
  while (!stopping_.load()) {
    Pass();
    ScheduleTransfers();
    RebuildListText();
    bool changed;
    {
      std::lock_guard<std::mutex> lock(list_mu_);
      changed = list_changed_;
      list_changed_ = false;
    }
    // Saves when entries were finished or removed, and on every pass once save_after has passed
    // since the worker began. SaveList writes only when the text differs from the last save, so
    // later passes write only when positions or entries have changed.
    if (changed || Clock::now() - start > timing_.save_after) SaveList();
    std::unique_lock<std::mutex> lock(wake_mu_);
    // The predicate lets Stop's notify end the wait at once; otherwise the next pass comes after
    // pass_interval.
    wake_.wait_for(lock, timing_.pass_interval, [this] { return stopping_.load(); });
  }
  // stopping_ is set by now, so this puts the empty list text in place.
  RebuildListText();
  // Records each running transfer's progress in its entry before the transfers are stopped and
  // destroyed.
  StopTransfers();
  worker_finished_.store(true);
}

// Walks active_ by index because entries can be erased during the walk; each path that erases
// continues without advancing i. The linked entry is found by its transfer pointer and is null
// when no entry points at the transfer.
void DownloadCenter::Pass() {
  std::lock_guard<std::mutex> lock(list_mu_);
  for (size_t i = 0; i < active_.size();) {
    BookTransfer* transfer = active_[i].get();
    auto linked = std::find_if(queue_.begin(), queue_.end(),
                               [&](const auto& item) { return item->transfer == transfer; });
    DownloadItem* item = linked == queue_.end() ? nullptr : linked->get();
    if (transfer->stopped()) {
      transfer->MaintainTransfer();  // closes the files once its threads have ended
      // A removed transfer is erased, together with its entry, only once its threads have ended;
      // until then it is left to wind down.
      if (transfer->being_deleted()) {
        if (!transfer->AnyThreadRunning()) {
          if (item) queue_.erase(linked);
          active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(i));
          list_changed_ = true;
          continue;
        }
      } else if (item && !item->paused && !transfer->AnyThreadRunning()) {
        // Resumed while it was still winding down.
        if (RunningCountLocked() < kMaxRunning) {
          transfer->Resume();
        } else {
          FreeTransferLocked(transfer);
          continue;
        }
      }
      ++i;
      continue;
    }
    // A refused status counts only once no thread is running, so the transfer is not dropped while
    // its threads still use it.
    if (const int refused = transfer->refused_status();
        refused != 0 && !transfer->AnyThreadRunning()) {
      // The store will not give it: in error until the user resumes it.
      if (item) {
        item->error = true;
        host_->DownloadRefused(item->book_id, item->name, refused);
      }
      FreeTransferLocked(transfer);
      list_changed_ = true;
      continue;
    }
    // A transfer stays in active_ while MaintainTransfer returns true or it is not complete;
    // otherwise it is finished.
    if (transfer->MaintainTransfer() || !transfer->IsComplete()) {
      ++i;
      continue;
    }
    // FinishTransfer erases this transfer from active_, so i is not advanced.
    FinishTransfer(transfer);
  }
}

void DownloadCenter::FinishTransfer(BookTransfer* transfer) {
  // Copied first, because FreeTransferLocked destroys the transfer these come from.
  std::string book_id = transfer->book_id();
  std::vector<std::string> users = transfer->users;
  auto linked = std::find_if(queue_.begin(), queue_.end(),
                             [&](const auto& item) { return item->transfer == transfer; });
  // Freeing the transfer syncs and closes the partial file.
  FreeTransferLocked(transfer);
  list_changed_ = true;
  // Runs with the list lock held, since Pass holds it; the host must not call back into the center
  // here.
  if (host_->FinishDownload(book_id, users)) {
    if (linked != queue_.end()) {
      // The entry moves to finished_ and stays there until TakeFinished reports it.
      finished_.push_back(std::move(*linked));
      queue_.erase(linked);
    }
    return;
  }
  // Not a usable container (an error page, damaged bytes): it must not be
  // resumed, so the next attempt starts from zero, and a book that keeps
  // arriving unusable is marked in error instead of being fetched forever.
  platform::RemoveFile(BookTransfer::PartialPath(folder_, book_id));
  platform::RemoveFile(BookTransfer::ProgressPath(folder_, book_id));
  // Each unusable arrival counts: with kMaxFinishFailures of 3, the third one sets the error mark,
  // and ScheduleTransfers then skips the entry until a resume clears it.
  if (linked != queue_.end() && ++(*linked)->finish_failures >= kMaxFinishFailures)
    (*linked)->error = true;
}

// Unlinks every entry first, so no entry keeps a pointer to the transfer that the erase then
// destroys.
void DownloadCenter::FreeTransferLocked(BookTransfer* transfer) {
  for (auto& item : queue_)
    if (item->transfer == transfer) item->transfer = nullptr;
  auto it = std::find_if(active_.begin(), active_.end(),
                         [&](const auto& t) { return t.get() == transfer; });
  if (it != active_.end()) active_.erase(it);
}

// Only transfers that are not stopped count, so pausing one frees its place at once even while its
// threads still wind down.
size_t DownloadCenter::RunningCountLocked() const {
  return static_cast<size_t>(std::count_if(active_.begin(), active_.end(),
                                           [](const auto& t) { return !t->stopped(); }));
}

DownloadItem* DownloadCenter::FindQueuedLocked(std::string_view book_id) {
  for (auto& item : queue_)
    if (SameBookId(item->book_id, book_id)) return item.get();
  return nullptr;
}

// The checks run in queue order: a host that is not running ends the whole walk; paused or already
// linked entries are passed over; reaching the limit ends the walk; entries in error or whose book
// already arrived are passed over.
void DownloadCenter::ScheduleTransfers() {
  if (stopping_.load()) return;
  std::lock_guard<std::mutex> lock(list_mu_);
  for (auto& item : queue_) {
    if (!host_->IsRunning()) return;
    if (item->paused || item->transfer) continue;
    if (RunningCountLocked() >= kMaxRunning) return;
    if (item->error) continue;
    if (platform::GetPathKind(FinalPath(item->book_id)) == platform::PathKind::kFile) continue;
    // The new transfer starts from the entry's saved position and carries copies of its texts and
    // users, which FinishTransfer later hands to the host.
    auto transfer = std::make_unique<BookTransfer>(item->address, item->book_id, folder_, timing_);
    transfer->SetProgress(item->position);
    transfer->name = item->name;
    transfer->file_size = item->file_size;
    transfer->publish_date = item->publish_date;
    transfer->users = item->users;
    // Linked before Start, so the next RebuildListText already shows it as running.
    item->transfer = transfer.get();
    transfer->Start();
    active_.push_back(std::move(transfer));
  }
}

// The text is built under the list lock and only swapped under the text lock, so ListText waits at
// most for the swap.
void DownloadCenter::RebuildListText() {
  std::string text;
  if (stopping_.load()) {
    text = kEmptyListText;
  } else {
    std::lock_guard<std::mutex> lock(list_mu_);
    text.reserve(10240);
    // downloads is True while finished entries wait for TakeFinished.
    text = std::string(kDeclaration) + "<Root downloads=\"" + Flag(!finished_.empty()) + "\">";
    for (auto& item : queue_) {
      if (BookTransfer* transfer = item->transfer) {
        bool stopped = transfer->stopped();
        // Only running transfers refresh the entry's position; a stopped one keeps the value
        // recorded when it stopped, which is what the list file saves.
        if (!stopped) item->position = transfer->Progress();
        // A linked entry shows pause for a stopped transfer and never shows error or wait.
        text += FileTag(*item, item->position, transfer->failed_attempts(), stopped, false, false);
      } else {
        // An entry in error does not wait for a transfer: it waits for a resume.
        text += FileTag(*item, item->position, 0, item->paused, item->error,
                        !item->paused && !item->error);
      }
      text += "</File>";
    }
    text += "</Root>";
  }
  std::lock_guard<std::mutex> lock(text_mu_);
  list_text_ = std::move(text);
}

void DownloadCenter::StopTransfers() {
  std::lock_guard<std::mutex> lock(list_mu_);
  for (auto& item : queue_) {
    // Keeps the last progress of each running transfer so the saved list lets the next run resume
    // from it.
    if (item->transfer && !item->transfer->stopped()) item->position = item->transfer->Progress();
    item->transfer = nullptr;
  }
  for (auto& transfer : active_) transfer->Stop();
  // Stop is sent to every transfer before any is destroyed by the clear.
  active_.clear();  // each waits for its threads
}

std::string DownloadCenter::ListText() {
  std::lock_guard<std::mutex> lock(text_mu_);
  // Returned as a copy taken under the text lock.
  return list_text_;
}

std::string DownloadCenter::TakeFinished() {
  std::string text = std::string(kDeclaration) + "<Root>";
  // Once stopping has begun the answer is an empty root, without the trailing CRLF of the normal
  // answer.
  if (stopping_.load()) return text + "</Root>";
  std::lock_guard<std::mutex> lock(list_mu_);
  for (const auto& item : finished_) {
    text += "<File name=\"" + XmlEscape(item->name) + "\" id=\"" + XmlEscape(item->book_id) +
            "\" size=\"" + XmlEscape(item->file_size) + "\" date=\"" +
            XmlEscape(item->publish_date) + "\" pause=\"" + Flag(item->paused) + "\" error=\"" +
            Flag(item->error) + "\" />\r\n";
  }
  // Each finished entry is reported once.
  finished_.clear();
  return text + "</Root>\r\n";
}

// The returned count can exceed the names appended, as QueueFromAnswer keeps at most
// kMaxAddedNames names.
size_t DownloadCenter::TakeAddedNames(std::vector<std::string>* names) {
  if (stopping_.load()) return 0;
  std::lock_guard<std::mutex> lock(list_mu_);
  size_t n = added_count_;
  names->insert(names->end(), added_names_.begin(), added_names_.end());
  added_names_.clear();
  added_count_ = 0;
  return n;
}

bool DownloadCenter::QueueFromAnswer(const std::string& user_id, std::string_view answer,
                                     std::vector<std::string>* already_here) {
  // Every call blocks its caller for at least 100 ms before doing anything.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (stopping_.load()) return false;
  // An answer that does not parse gives no books: the result is false and the list is still saved.
  auto books = ParseStoreAnswer(answer);
  bool result = false;
  {
    std::lock_guard<std::mutex> lock(list_mu_);
    for (const StoreAnswerBook& book : books.value_or(std::vector<StoreAnswerBook>())) {
      // True when any book of the answer has an address, even one whose id or address is later
      // rejected.
      result = result || book.has_address;
      // Counted and named before any check, so rejected books still count as added.
      ++added_count_;
      if (added_names_.size() < kMaxAddedNames) added_names_.push_back(book.name);
      if (!IsUsableBookId(book.book_id)) continue;
      auto make_item = [&] {
        auto item = std::make_unique<DownloadItem>();
        item->book_id = book.book_id;
        item->address = book.address;
        item->name = book.name;
        item->publish_date = book.publish_date;
        item->file_size = book.file_size;
        item->users.push_back(user_id);
        return item;
      };
      std::string here = host_->LocateBookFile(book.book_id);
      if (!here.empty()) {
        host_->RegisterBookFile(here);
        if (already_here) already_here->push_back(book.name.empty() ? book.book_id : book.name);
        // Compared with ==, so a second answer naming the same id adds no second finished entry.
        bool listed = std::any_of(finished_.begin(), finished_.end(),
                                  [&](const auto& item) { return item->book_id == book.book_id; });
        if (!listed) finished_.push_back(make_item());
        continue;
      }
      // Books whose address is not usable, such as a file address or an empty one, are left out.
      if (!IsUsableAddress(book.address)) continue;
      if (DownloadItem* item = FindQueuedLocked(book.book_id)) {
        // AddUser is true only for a new user; the running transfer holds its own copy of the
        // users, so it is extended too.
        if (item->AddUser(user_id) && item->transfer) item->transfer->users.push_back(user_id);
      } else {
        queue_.push_back(make_item());
      }
    }
  }
  // Saved after the lock is released: SaveList takes list_mu_ itself, and locking a std::mutex
  // again on the same thread is undefined.
  SaveList();
  return result;
}

bool DownloadCenter::SetPaused(std::string_view ids, std::string_view, bool pause) {
  if (stopping_.load()) return false;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(list_mu_);
    // The user id parameter is unnamed and never used.
    for (std::string_view id : SplitIds(ids)) {
      DownloadItem* item = FindQueuedLocked(id);
      if (!item) continue;
      found = true;
      BookTransfer* transfer = item->transfer;
      // A removed entry still counts as found but is neither paused nor resumed.
      if (transfer && transfer->being_deleted()) continue;
      if (pause) {
        if (transfer) {
          // The position is taken before the stop, while the transfer still reports its progress.
          item->position = transfer->Progress();
          transfer->Stop();
        }
        item->paused = true;
        continue;
      }
      item->paused = false;
      item->error = false;
      // A resume clears the error mark and the failure count, giving the book kMaxFinishFailures
      // new chances.
      item->finish_failures = 0;
      // A transfer still winding down is resumed by the worker once its
      // threads have ended.
      if (transfer && transfer->stopped() && !transfer->AnyThreadRunning()) {
        if (RunningCountLocked() < kMaxRunning)
          transfer->Resume();
        else
          FreeTransferLocked(transfer);
      }
    }
  }
  SaveList();
  return found;
}

bool DownloadCenter::RemoveDownloads(std::string_view ids, std::string_view) {
  if (stopping_.load()) return false;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(list_mu_);
    for (std::string_view id : SplitIds(ids)) {
      DownloadItem* item = FindQueuedLocked(id);
      if (!item) continue;
      found = true;
      // A linked entry is marked and stopped here; Pass erases it once its threads have ended.
      if (BookTransfer* transfer = item->transfer) {
        transfer->MarkForDeletion();
        transfer->Stop();
        continue;
      }
      // A paused entry may have files from an earlier run.
      platform::RemoveFile(BookTransfer::PartialPath(folder_, item->book_id));
      platform::RemoveFile(BookTransfer::ProgressPath(folder_, item->book_id));
      // The entry is erased by pointer; item points into queue_, so the search always finds it.
      queue_.erase(std::find_if(queue_.begin(), queue_.end(),
                                [&](const auto& entry) { return entry.get() == item; }));
    }
  }
  SaveList();
  return found;
}

bool DownloadCenter::SaveList() {
  std::lock_guard<std::mutex> lock(list_mu_);
  std::string text = DownloadListFileText(queue_);
  // An unchanged list is not rewritten. last_saved_ starts empty, so the first call always writes.
  if (text == last_saved_) return true;
  if (!platform::WriteFileAtomically(common::JoinPath(folder_, kDownloadListFileName), text)) {
    // A full disk or a read-only folder: the next pass tries again.
    list_changed_ = true;
    return false;
  }
  last_saved_ = std::move(text);
  return true;
}

void DownloadCenter::Stop() {
  // exchange lets only the first caller notify and join; the notify happens under wake_mu_, so the
  // worker cannot miss it between testing the predicate and starting to wait.
  if (!stopping_.exchange(true)) {
    {
      std::lock_guard<std::mutex> lock(wake_mu_);
      wake_.notify_all();
    }
    if (worker_.joinable()) worker_.join();
  }
  // Runs on every call, and writes only when the list changed.
  SaveList();
}

}  // namespace downloads
