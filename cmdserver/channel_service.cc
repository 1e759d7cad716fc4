// SPDX-License-Identifier: MIT
#include "cmdserver/channel_service.h"

#include <cctype>
#include <charconv>

#include "common/codecs.h"
#include "common/json_text.h"
#include "platform/file_system.h"
#include "platform/roots.h"

namespace cmdserver {
namespace {

constexpr char kJson[] = "application/json";

// The channel's own parameters, which an event does not carry on.
bool IsTransportParameter(std::string_view name) {
  // Request names are lower-cased, so these match any case; Event copies every other parameter
  // into its fields.
  return name == "do" || name == "channel" || name == "event" || name == "vkey";
}

// Reads the whole text as a decimal; empty, signed ("-1"), trailing ("12x") or over 64 bits gives
// UINT64_MAX, which callers treat as invalid.
uint64_t Number(const std::string& text) {
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : UINT64_MAX;
}

// A name the page gave that can safely name a file: plain, short, printable.
bool PlainName(std::string_view name) {
  // Any ".." inside is refused, not only a whole "..", so "a..b.vellum" fails too.
  if (name.empty() || name.size() > 120 || name == "." || name == ".." ||
      name.find("..") != std::string_view::npos) {
    return false;
  }
  for (unsigned char c : name) {
    // Checked per byte: bytes 0x80 and up pass, so UTF-8 names stay; "Moon Garden.vellum" passes,
    // "a/b.vellum" fails.
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

bool PlainToken(std::string_view text) {
  // The cast keeps isalnum defined for bytes above 0x7F.
  if (text.empty() || text.size() > 64) return false;
  for (char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  }
  return true;
}

std::string Refused(std::string_view why) {
  // A refusal is an ordinary JSON body carrying the reason; no error status is set.
  return common::JsonObject().Bool("refused", true).Text("reason", why).Object();
}

}  // namespace

ChannelService::ChannelService(AccessKey* key, CommandHandler* next, std::string language,
                               std::chrono::milliseconds poll_wait)
    : key_(key), next_(next), language_(std::move(language)), poll_wait_(poll_wait) {}

// Appending keeps channels_ oldest first for FindLatest.
void ChannelService::Attach(std::shared_ptr<PageChannel> channel) {
  std::lock_guard<std::mutex> lock(mu_);
  channels_.push_back(std::move(channel));
}

void ChannelService::Detach(const std::shared_ptr<PageChannel>& channel) {
  std::lock_guard<std::mutex> lock(mu_);
  // Removes every entry equal to this pointer; requests already holding it keep using the channel.
  std::erase(channels_, channel);
}

std::string ChannelService::LaunchAddress(const PageChannel& channel,
                                          std::string_view page_path) {
  return std::string(page_path) + "?launch=" + LaunchCode(channel);
}

std::shared_ptr<PageChannel> ChannelService::FindById(std::string_view id) {
  std::lock_guard<std::mutex> lock(mu_);
  for (const auto& channel : channels_) {
    // An empty id never matches, so a request without channel finds nothing and is answered as
    // closed.
    if (!id.empty() && channel->id() == id) return channel;
  }
  return nullptr;
}

std::shared_ptr<PageChannel> ChannelService::FindLatest(std::string_view window) {
  std::lock_guard<std::mutex> lock(mu_);
  // Newest first: when an older channel of the window is still attached, the latest wins.
  for (auto it = channels_.rbegin(); it != channels_.rend(); ++it) {
    if ((*it)->window() == window) return *it;
  }
  return nullptr;
}

void ChannelService::Dispatch(const CommandRequest& request, CommandResponse* response) {
  std::string command = request.Get("do");
  std::string body;
  if (command == kChannelOpenCommand) {
    body = Open(request);
  } else if (command == "channelPoll") {
    body = Poll(request);
  } else if (command == "channelEvent") {
    body = Event(request);
  } else if (command == "channelUpload") {
    body = Upload(request);
  } else {
    // With no next_ the body stays empty, which the server answers with 404.
    if (next_) next_->Dispatch(request, response);
    return;
  }
  response->set_content_type(kJson);
  response->SetBody(std::move(body));
}

std::string ChannelService::Open(const CommandRequest& request) {
  std::shared_ptr<PageChannel> channel;
  std::string launch = request.Get("launch");
  if (!launch.empty()) {
    // A launch parameter takes precedence over the key; the channel its code names must still be
    // attached.
    if (std::optional<std::string> id = key_->SpendLaunchCode(launch)) channel = FindById(*id);
    if (!channel) return Refused("launch");
  } else if (key_->Matches(request.Get(kAccessKeyParameter))) {
    // A page that was reloaded opens its window's channel with the secret.
    channel = FindLatest(request.Get("window"));
    if (!channel) return Refused("window");
  } else {
    return Refused("key");
  }
  // Checked after either path, so neither a code nor the key reopens a closed channel.
  if (channel->closed()) return Refused("closed");
  // The page has loaded: what a movie's ready state 4 said.
  channel->Post(PageEvent{"open", {}});
  return common::JsonObject()
      .Number("version", kChannelProtocolVersion)
      .Text("key", key_->secret())
      .Text("channel", channel->id())
      .Text("window", channel->window())
      .Text("language", language_)
      .Object();
}

std::string ChannelService::Poll(const CommandRequest& request) {
  std::shared_ptr<PageChannel> channel = FindById(request.Get("channel"));
  if (!channel) return R"({"closed":true})";
  // A missing or malformed after counts as 0, resending every call still held.
  uint64_t after = Number(request.Get("after"));
  if (after == UINT64_MAX) after = 0;
  // poll_wait_ bounds how long the poll is held open.
  std::vector<std::string> calls = channel->TakeCalls(after, poll_wait_);
  // A window's last calls (a dialog's end) still reach its page.
  if (calls.empty() && channel->closed()) return R"({"closed":true})";
  std::string body = R"({"calls":[)";
  // Calls are JSON text already, so calls a and b give {"calls":[a,b]}.
  for (size_t i = 0; i < calls.size(); ++i) body += (i ? "," : "") + calls[i];
  return body + "]}";
}

std::string ChannelService::Event(const CommandRequest& request) {
  std::shared_ptr<PageChannel> channel = FindById(request.Get("channel"));
  if (!channel || channel->closed()) return R"({"closed":true})";
  PageEvent event;
  event.name = request.Get("event");
  if (event.name.empty()) return Refused("event");
  request.ForEach([&event](const std::string& name, const std::string& value) {
    if (!IsTransportParameter(name)) event.fields.emplace(name, value);
  });
  channel->Post(std::move(event));
  return R"({"ok":true})";
}

std::string ChannelService::Upload(const CommandRequest& request) {
  std::shared_ptr<PageChannel> channel = FindById(request.Get("channel"));
  if (!channel || channel->closed()) return R"({"closed":true})";
  const std::string folder = channel->upload_folder();
  const std::string batch = request.Get("batch");
  const std::string file = request.Get("file");
  const std::string name = request.Get("name");
  const uint64_t offset = Number(request.Get("offset"));
  // An empty folder means the window takes no uploads.
  if (folder.empty()) return Refused("uploads");
  // Batch, file and name all become path parts, so each is checked before a path is built; a bad
  // offset is refused here too.
  if (!PlainToken(batch) || !PlainToken(file) || !PlainName(name) || offset == UINT64_MAX) {
    return Refused("names");
  }
  const std::string batch_folder = folder + platform::kPathSeparator + batch;
  const std::string part = batch_folder + platform::kPathSeparator + file + ".part";
  std::string bytes = common::DecodeBase64(request.Get("data"));
  if (offset == 0) {
    // Offset 0 makes the folders as needed and replaces the part file, so a restart drops earlier
    // bytes.
    platform::MakeFolder(folder, /*private_mode=*/true);
    platform::MakeFolder(batch_folder, /*private_mode=*/true);
    if (bytes.size() > kMaxUploadBytes || !platform::ReplaceFile(part, bytes)) {
      return Refused("write");
    }
  } else {
    // Pieces come in order; anything else would leave a hole in the file.
    if (platform::FileSize(part) != offset) return Refused("offset");
    // The limit covers the whole file: at offset 200000 a piece may add at most kMaxUploadBytes -
    // 200000 bytes.
    if (offset + bytes.size() > kMaxUploadBytes) return Refused("size");
    // An empty piece appends nothing, so a bare last=1 still completes the file.
    if (!bytes.empty() && !platform::AppendToFile(part, bytes)) return Refused("write");
  }
  if (request.Get("last") == "1") {
    // File 0 named "Moon Garden.vellum" becomes "0-Moon Garden.vellum", so same-named files of one
    // batch stay apart.
    const std::string target = batch_folder + platform::kPathSeparator + file + "-" + name;
    if (!platform::RenamePath(part, target)) return Refused("write");
    // Only completed files are recorded, under their batch.
    channel->AddUpload(batch, target);
  }
  return R"({"ok":true})";
}

}  // namespace cmdserver
