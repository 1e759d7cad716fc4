// SPDX-License-Identifier: MIT
#include "shelf/hand_over_reply.h"

#include <atomic>
#include <chrono>
#include <iterator>
#include <thread>

#include "common/file_routines.h"
#include "platform/file_system.h"
#include "platform/roots.h"
#include "platform/thread_message.h"

namespace shelf {
namespace {

using Clock = std::chrono::steady_clock;

// Message 0 only wakes a loop.
constexpr uint32_t kWake = 0;
// How often the later start looks at the report and at the running shelf.
constexpr auto kLookInterval = std::chrono::milliseconds(200);
// A running shelf that has not begun a report by then sends none.
constexpr auto kFirstWordWait = std::chrono::seconds(5);

}  // namespace

uint32_t HandOverReplyMessage() {
  static const uint32_t message = platform::RegisterMessageName("VelWorld/VelShelf/HandOverReply");
  return message;
}

std::string HandOverReplyPath(uint32_t thread_id) {
  return common::JoinPath(platform::UserRuntimeDirectory(),
                          "VelShelf-reply-" + std::to_string(thread_id) + ".txt");
}

HandOverReply::HandOverReply(uint32_t thread_id) : thread_id_(thread_id) {
  if (thread_id_ == 0) return;
  file_ = std::make_unique<std::ofstream>(HandOverReplyPath(thread_id_),
                                          std::ios::binary | std::ios::trunc);
  if (!*file_) {
    file_.reset();
    return;
  }
  *file_ << std::unitbuf;
}

HandOverReply::~HandOverReply() {
  if (thread_id_ == 0) return;
  file_.reset();
  platform::PostToThread(thread_id_, {HandOverReplyMessage(), 0, 0});
}

void HandOverReply::Line(const std::string& text) {
  if (file_) *file_ << text << "\n";
}

HandOverReplyReader::HandOverReplyReader(platform::MessageLoop* loop, uint32_t owner_thread,
                                         std::ostream& out)
    : loop_(loop), owner_thread_(owner_thread), out_(out), path_(HandOverReplyPath(loop->thread_id())) {}

bool HandOverReplyReader::Received(const platform::ThreadMessage& message) {
  if (message.message != HandOverReplyMessage()) return false;
  complete_ = true;
  return true;
}

void HandOverReplyReader::PrintNew() {
  std::ifstream file(path_, std::ios::binary);
  if (!file) return;
  file.seekg(printed_);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  printed_ += static_cast<std::streamoff>(bytes.size());
  out_ << bytes << std::flush;
}

void HandOverReplyReader::Run() {
  // A ticker wakes the loop, so that the report is printed as it grows and a
  // vanished shelf is noticed.
  std::atomic<bool> done{false};
  const uint32_t self = loop_->thread_id();
  std::thread ticker([&done, self] {
    while (!done.load()) {
      std::this_thread::sleep_for(kLookInterval);
      platform::PostToThread(self, {kWake, 0, 0});
    }
  });
  const Clock::time_point start = Clock::now();
  loop_->RunUntil([&] {
    PrintNew();
    if (complete_) return true;
    if (printed_ == 0 && platform::GetPathKind(path_) == platform::PathKind::kMissing &&
        Clock::now() - start > kFirstWordWait)
      return true;
    // A shelf that has ended takes no messages any more.
    if (!platform::PostToThread(owner_thread_, {kWake, 0, 0})) {
      PrintNew();
      out_ << "VelShelf: the running shelf has ended.\n" << std::flush;
      return true;
    }
    return false;
  });
  done.store(true);
  ticker.join();
  PrintNew();
  platform::RemoveFile(path_);
}

}  // namespace shelf
