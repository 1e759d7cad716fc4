// SPDX-License-Identifier: MIT
#include "tools/store/setup_routes.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "common/release_signature.h"
#include "platform/file_system.h"
#include "tools/crc32.h"
#include "tools/signing/release_signer.h"
#include "tools/store/book_routes.h"

namespace store {
namespace {

namespace fs = std::filesystem;

// Selects what SignatureFor returns for a .sig request: the setup signature, a copy of it with one
// bit flipped, nothing, the plain whole-file signature, or a signature over other bytes.
enum class SignatureMode { kGood, kBad, kMissing, kWholeFile, kOtherFile };
// Selects how Tampered alters the served bytes; the signatures are always made over the unaltered
// file.
enum class Tamper { kNone, kFirstChunk, kMiddleChunk, kLastChunk, kTruncate, kExtend };

// How the following setups are built.
struct SetupSetting {
  // A bad trailer carries the complement of the CRC, which can never equal the CRC itself.
  bool bad_trailer = false;
  Tamper tamper = Tamper::kNone;
  // Compared in Get against the current setting to decide whether a cached build can be reused.
  bool operator==(const SetupSetting&) const = default;
};

struct BuiltSetup {
  // Modification time and size of the source when built; a change in either makes Get rebuild.
  fs::file_time_type source_time;
  uint64_t source_size = 0;
  SetupSetting setting;
  std::string path;  // the built file, as served
  // Of the unchanged file, when there is a key: as a setup, and as a list is.
  std::optional<std::string> setup_signature;
  std::optional<std::string> whole_file_signature;
};

// `data` followed by its CRC-32 (or the complement), little-endian.
std::string WithTrailer(std::string data, bool bad_trailer) {
  uint32_t crc = tools::Crc32(data);
  if (bad_trailer) crc = ~crc;
  // Least significant byte first: a CRC of 0x12345678 appends the bytes 78 56 34 12.
  for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>((crc >> (8 * i)) & 0xff));
  return data;
}

// `data` changed as `tamper` says.
std::string Tampered(std::string data, Tamper tamper) {
  // Toggles bit 0x20 of one byte; an index past the end is ignored, so empty data is left as it
  // is.
  auto flip = [&data](uint64_t at) {
    if (at < data.size()) data[at] = static_cast<char>(data[at] ^ 0x20);
  };
  const uint64_t chunks = common::SetupChunkCount(data.size());
  switch (tamper) {
    case Tamper::kNone: break;
    // Halfway into the first of `chunks` equal shares: 300000 bytes with a chunk count of 3 flip
    // byte 50000.
    case Tamper::kFirstChunk: flip(data.size() / (2 * chunks)); break;
    case Tamper::kMiddleChunk:
      // The middle of chunk number chunks/2 (from zero), clamped to the last byte; with 3 chunks
      // that is offset 1.5 * kSetupChunkBytes. The empty check keeps size() - 1 from wrapping
      // around.
      if (!data.empty())
        flip(std::min<uint64_t>(chunks / 2 * common::kSetupChunkBytes + common::kSetupChunkBytes / 2,
                                data.size() - 1));
      break;
    case Tamper::kLastChunk: flip(data.size() - 1); break;
    // Truncate and extend change the length; the trailer is added afterwards, so it still fits the
    // new bytes.
    case Tamper::kTruncate: if (!data.empty()) data.pop_back(); break;
    case Tamper::kExtend: data.push_back('x'); break;
  }
  return data;
}

// What the setup routes share between the server's threads.
class SetupFiles {
 public:
  SetupFiles(StoreState& state, std::string key) : state_(state), key_(std::move(key)) {}

  // The built setup for `name`; nullptr when the folder has no such file.
  std::shared_ptr<const BuiltSetup> Get(const std::string& name) {
    // The lookup and any rebuild both run under mu_, so two requests never build the same name at
    // once; other requests wait for the build.
    std::lock_guard<std::mutex> lock(mu_);
    std::string source = state_.folder() + "/" + name;
    std::error_code ec;
    // Names IsServableName rejects, and anything that is not a regular file, are answered as
    // missing.
    if (!IsServableName(name) || !fs::is_regular_file(source, ec)) return nullptr;
    fs::file_time_type time = fs::last_write_time(source, ec);
    uint64_t size = fs::file_size(source, ec);
    if (ec) return nullptr;
    // A reference into built_, so the rebuild below replaces the cached entry in place; a name
    // seen for the first time starts as null.
    std::shared_ptr<const BuiltSetup>& built = built_[name];
    if (built && built->source_time == time && built->source_size == size &&
        built->setting == setting_)
      return built;
    // A failed build stores nullptr, so the next request for the name tries again.
    built = Build(name, source, time, size);
    return built;
  }

  SignatureMode signature_mode() const {
    std::lock_guard<std::mutex> lock(mu_);
    return signature_mode_;
  }

  // The new setting takes effect lazily: each name is rebuilt on its next Get because its stored
  // setting no longer matches. The signature mode applies at once.
  void Configure(SetupSetting setting, SignatureMode mode) {
    std::lock_guard<std::mutex> lock(mu_);
    setting_ = setting;
    signature_mode_ = mode;
  }

 private:
  std::shared_ptr<const BuiltSetup> Build(const std::string& name, const std::string& source,
                                          fs::file_time_type time, uint64_t size) {
    std::optional<std::string> data = platform::ReadWholeFile(source);
    if (!data) return nullptr;
    std::string folder = state_.folder() + "/.setup";
    platform::MakeFolder(folder);
    auto built = std::make_shared<BuiltSetup>();
    built->source_time = time;
    built->source_size = size;
    built->setting = setting_;
    // One file per setting: VelReader.exe with kMiddleChunk and a bad trailer becomes
    // .setup/VelReader.exe.2-bad, so builds for different settings never write the same file.
    built->path = folder + "/" + name + "." + std::to_string(static_cast<int>(setting_.tamper)) +
                  (setting_.bad_trailer ? "-bad" : "");
    // The CRC is taken after tampering, so with a good trailer it fits the served bytes; only the
    // signatures below describe the original.
    std::string served = WithTrailer(Tampered(*data, setting_.tamper), setting_.bad_trailer);
    if (!platform::ReplaceFile(built->path, served)) return nullptr;
    if (!key_.empty()) {
      // Signs the unaltered data with the same trailer choice. An untampered file therefore
      // matches its signature, while a tampered one differs from what was signed.
      std::string answer = WithTrailer(std::move(*data), setting_.bad_trailer);
      built->setup_signature = tools::SignSetupFile(key_, answer);
      built->whole_file_signature = tools::SignEd25519(key_, answer);
    }
    return built;
  }

  StoreState& state_;
  const std::string key_;
  mutable std::mutex mu_;
  // Holds only the latest build per name; it is replaced whenever the source or the setting
  // changes.
  std::map<std::string, std::shared_ptr<const BuiltSetup>> built_;  // guarded by mu_
  SetupSetting setting_;                                            // guarded by mu_
  SignatureMode signature_mode_ = SignatureMode::kGood;             // guarded by mu_
};

// The signature the store hands out for `setup`; nullopt for none.
std::optional<std::string> SignatureFor(const BuiltSetup& setup, SignatureMode mode,
                                        const std::string& key) {
  // Without a key, every mode gives no signature, so .sig requests answer 404.
  if (key.empty()) return std::nullopt;
  switch (mode) {
    case SignatureMode::kGood: return setup.setup_signature;
    case SignatureMode::kBad: {
      std::optional<std::string> bytes = setup.setup_signature;
      // Flips the lowest bit of the first byte, so the signature keeps its length but no longer
      // matches the signed bytes.
      if (bytes) (*bytes)[0] = static_cast<char>((*bytes)[0] ^ 0x01);
      return bytes;
    }
    case SignatureMode::kMissing: return std::nullopt;
    case SignatureMode::kWholeFile: return setup.whole_file_signature;
    // Signed afresh on each request over fixed text, so it comes from the right key but covers a
    // different file.
    case SignatureMode::kOtherFile: return tools::SignSetupFile(key, "another setup file");
  }
  return std::nullopt;
}

void ServeSetup(SetupFiles& files, StoreState& state, const std::string& key,
                const httplib::Request& req, httplib::Response& res) {
  // The name captured by the route's pattern, which cannot contain a slash.
  std::string name = req.matches[1];
  std::string range = req.get_header_value("Range");
  std::string line = req.method + " " + req.path + " range=" + (range.empty() ? "-" : range);
  constexpr std::string_view kSig = ".sig";
  // A name that is exactly ".sig" is treated as a file name, not as a signature request.
  bool signature = name.size() > kSig.size() && name.ends_with(kSig);
  if (signature) name.resize(name.size() - kSig.size());
  std::shared_ptr<const BuiltSetup> setup = files.Get(name);
  if (!setup) {
    res.status = 404;
    state.Log(line + " status=404 faults=-");
    return;
  }
  if (signature) {
    std::optional<std::string> bytes = SignatureFor(*setup, files.signature_mode(), key);
    if (!bytes) {
      res.status = 404;
      state.Log(line + " status=404 faults=-");
      return;
    }
    res.set_content(*bytes, "application/octet-stream");
    state.Log(line + " status=200 faults=-");
    return;
  }
  // The plan key is the name up to its first dot, e.g. VelReader for VelReader.exe. Plans are only
  // taken here, so .sig requests and 404s never use up a counted plan.
  FaultPlan plan = state.TakePlan(name.substr(0, name.find('.')));
  // The built file at setup->path is served, not the source. Holding `setup` keeps that path
  // string alive even if a concurrent Get replaces the cached entry.
  ServeFile(state, req, res, setup->path, plan, line);
}

template <typename T>
std::optional<T> Choice(const httplib::Request& req, const char* name, const char* fallback,
                        const std::map<std::string, T>& choices) {
  // An absent parameter falls back to `fallback`; a present value not in `choices`, empty ones
  // included, gives nullopt.
  auto found = choices.find(req.has_param(name) ? req.get_param_value(name) : fallback);
  if (found == choices.end()) return std::nullopt;
  return found->second;
}

}  // namespace

void AddSetupRoutes(httplib::Server& server, StoreState& state, std::string signing_key_pem) {
  // The key lives behind a shared pointer that the download route keeps alive, and SetupFiles
  // holds its own copy; `files` lives as long as the route lambdas that capture it.
  auto key = std::make_shared<const std::string>(std::move(signing_key_pem));
  auto files = std::make_shared<SetupFiles>(state, *key);
  server.Get(R"(/setup/([^/]+))",
             [files, key, &state](const httplib::Request& req, httplib::Response& res) {
               ServeSetup(*files, state, *key, req, res);
             });
  // Already-built files are not touched here; they are rebuilt on their next download.
  server.Get("/control/setup", [files](const httplib::Request& req, httplib::Response& res) {
    auto trailer = Choice<bool>(req, "trailer", "good", {{"good", false}, {"bad", true}});
    auto signature = Choice<SignatureMode>(req, "signature", "good",
                                           {{"good", SignatureMode::kGood},
                                            {"bad", SignatureMode::kBad},
                                            {"missing", SignatureMode::kMissing},
                                            {"whole-file", SignatureMode::kWholeFile},
                                            {"other-file", SignatureMode::kOtherFile}});
    auto tamper = Choice<Tamper>(req, "tamper", "none",
                                 {{"none", Tamper::kNone},
                                  {"first", Tamper::kFirstChunk},
                                  {"middle", Tamper::kMiddleChunk},
                                  {"last", Tamper::kLastChunk},
                                  {"truncate", Tamper::kTruncate},
                                  {"extend", Tamper::kExtend}});
    // All three options are checked before any is applied, so a bad request leaves the previous
    // configuration unchanged.
    if (!trailer || !signature || !tamper) {
      res.status = 400;
      res.set_content("bad setup option\n", "text/plain");
      return;
    }
    files->Configure(SetupSetting{*trailer, *tamper}, *signature);
    res.set_content("OK", "text/plain");
  });
}

}  // namespace store
