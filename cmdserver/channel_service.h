// SPDX-License-Identifier: MIT
// The command-server side of the page channel (ui/channel/PROTOCOL.md): opens
// a window's channel for its page in exchange for a launch code, answers the
// page's long polls with the window's calls, hands the page's events and
// uploaded files to the window's PageChannel, and passes every other command
// to the next table.
//
//   channelOpen    launch (or vkey), window  -> {version, key, channel, ...}
//   channelPoll    channel, after            -> {calls: [...]} within the wait
//   channelEvent   channel, event, ...       -> {ok: true}
//   channelUpload  channel, batch, file, name, offset, data (base64), last
//
// Thread-safe: requests arrive on the command server's client threads. The
// key and the next table must outlive the service.
#ifndef VELLUM_CMDSERVER_CHANNEL_SERVICE_H_
#define VELLUM_CMDSERVER_CHANNEL_SERVICE_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "cmdserver/access_key.h"
#include "cmdserver/command_handler.h"
#include "cmdserver/page_channel.h"

namespace cmdserver {

class ChannelService : public CommandHandler {
 public:
  // An uploaded file larger than this is refused.
  static constexpr uint64_t kMaxUploadBytes = 1ull << 31;

  // `next` may be null (other commands then answer 404). `language` is what
  // the page is told to show ("en" or "zh-CN").
  ChannelService(AccessKey* key, CommandHandler* next, std::string language,
                 std::chrono::milliseconds poll_wait = std::chrono::seconds(8));

  // Makes `channel` reachable for its page; a channel of the same window
  // attached earlier stays reachable until detached.
  void Attach(std::shared_ptr<PageChannel> channel);
  void Detach(const std::shared_ptr<PageChannel>& channel);

  // The address (below the server, from "/") that opens `page_path` for
  // `channel` with a new launch code: "<page_path>?launch=<code>".
  std::string LaunchAddress(const PageChannel& channel, std::string_view page_path);
  // A new launch code for `channel`, for an address built elsewhere.
  std::string LaunchCode(const PageChannel& channel) { return key_->NewLaunchCode(channel.id()); }

  void Dispatch(const CommandRequest& request, CommandResponse* response) override;

 private:
  std::shared_ptr<PageChannel> FindById(std::string_view id);
  std::shared_ptr<PageChannel> FindLatest(std::string_view window);
  std::string Open(const CommandRequest& request);
  std::string Poll(const CommandRequest& request);
  std::string Event(const CommandRequest& request);
  std::string Upload(const CommandRequest& request);

  AccessKey* const key_;
  CommandHandler* const next_;
  const std::string language_;
  const std::chrono::milliseconds poll_wait_;
  std::mutex mu_;
  std::vector<std::shared_ptr<PageChannel>> channels_;  // guarded by mu_, oldest first
};

}  // namespace cmdserver

#endif  // VELLUM_CMDSERVER_CHANNEL_SERVICE_H_
