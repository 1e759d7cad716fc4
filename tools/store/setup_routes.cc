// SPDX-License-Identifier: MIT
#include "tools/store/setup_routes.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/file_system.h"
#include "tools/crc32.h"
#include "tools/signing/release_signer.h"
#include "tools/store/book_routes.h"

namespace store {
namespace {

namespace fs = std::filesystem;

enum class SignatureMode { kGood, kBad, kMissing };

struct BuiltSetup {
  fs::file_time_type source_time;
  uint64_t source_size = 0;
  bool bad_trailer = false;
  std::string path;                      // the built file
  std::optional<std::string> signature;  // of the built file, when there is a key
};

// What the setup routes share between the server's threads.
class SetupFiles {
 public:
  SetupFiles(StoreState& state, std::string key) : state_(state), key_(std::move(key)) {}

  // The built setup for `name`; nullptr when the folder has no such file.
  std::shared_ptr<const BuiltSetup> Get(const std::string& name) {
    std::lock_guard<std::mutex> lock(mu_);
    std::string source = state_.folder() + "/" + name;
    std::error_code ec;
    if (!IsServableName(name) || !fs::is_regular_file(source, ec)) return nullptr;
    fs::file_time_type time = fs::last_write_time(source, ec);
    uint64_t size = fs::file_size(source, ec);
    if (ec) return nullptr;
    std::shared_ptr<const BuiltSetup>& built = built_[name];
    if (built && built->source_time == time && built->source_size == size &&
        built->bad_trailer == bad_trailer_)
      return built;
    built = Build(name, source, time, size);
    return built;
  }

  SignatureMode signature_mode() const {
    std::lock_guard<std::mutex> lock(mu_);
    return signature_mode_;
  }

  void Configure(bool bad_trailer, SignatureMode mode) {
    std::lock_guard<std::mutex> lock(mu_);
    bad_trailer_ = bad_trailer;
    signature_mode_ = mode;
  }

 private:
  std::shared_ptr<const BuiltSetup> Build(const std::string& name, const std::string& source,
                                          fs::file_time_type time, uint64_t size) {
    std::optional<std::string> data = platform::ReadWholeFile(source);
    if (!data) return nullptr;
    uint32_t crc = tools::Crc32(*data);
    if (bad_trailer_) crc = ~crc;
    for (int i = 0; i < 4; ++i) data->push_back(static_cast<char>((crc >> (8 * i)) & 0xff));
    std::string folder = state_.folder() + "/.setup";
    platform::MakeFolder(folder);
    auto built = std::make_shared<BuiltSetup>();
    built->source_time = time;
    built->source_size = size;
    built->bad_trailer = bad_trailer_;
    built->path = folder + "/" + name + (bad_trailer_ ? ".bad" : "");
    if (!platform::ReplaceFile(built->path, *data)) return nullptr;
    if (!key_.empty()) built->signature = tools::SignEd25519(key_, *data);
    return built;
  }

  StoreState& state_;
  const std::string key_;
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<const BuiltSetup>> built_;  // guarded by mu_
  bool bad_trailer_ = false;                                        // guarded by mu_
  SignatureMode signature_mode_ = SignatureMode::kGood;             // guarded by mu_
};

void ServeSetup(SetupFiles& files, StoreState& state, const httplib::Request& req,
                httplib::Response& res) {
  std::string name = req.matches[1];
  std::string range = req.get_header_value("Range");
  std::string line = req.method + " " + req.path + " range=" + (range.empty() ? "-" : range);
  constexpr std::string_view kSig = ".sig";
  bool signature = name.size() > kSig.size() && name.ends_with(kSig);
  if (signature) name.resize(name.size() - kSig.size());
  std::shared_ptr<const BuiltSetup> setup = files.Get(name);
  if (!setup) {
    res.status = 404;
    state.Log(line + " status=404 faults=-");
    return;
  }
  if (signature) {
    SignatureMode mode = files.signature_mode();
    if (!setup->signature || mode == SignatureMode::kMissing) {
      res.status = 404;
      state.Log(line + " status=404 faults=-");
      return;
    }
    std::string bytes = *setup->signature;
    if (mode == SignatureMode::kBad) bytes[0] = static_cast<char>(bytes[0] ^ 0x01);
    res.set_content(bytes, "application/octet-stream");
    state.Log(line + " status=200 faults=-");
    return;
  }
  FaultPlan plan = state.TakePlan(name.substr(0, name.find('.')));
  ServeFile(state, req, res, setup->path, plan, line);
}

}  // namespace

void AddSetupRoutes(httplib::Server& server, StoreState& state, std::string signing_key_pem) {
  auto files = std::make_shared<SetupFiles>(state, std::move(signing_key_pem));
  server.Get(R"(/setup/([^/]+))",
             [files, &state](const httplib::Request& req, httplib::Response& res) {
               ServeSetup(*files, state, req, res);
             });
  server.Get("/control/setup", [files](const httplib::Request& req, httplib::Response& res) {
    std::string trailer = req.has_param("trailer") ? req.get_param_value("trailer") : "good";
    std::string signature = req.has_param("signature") ? req.get_param_value("signature") : "good";
    const std::map<std::string, SignatureMode> modes = {{"good", SignatureMode::kGood},
                                                        {"bad", SignatureMode::kBad},
                                                        {"missing", SignatureMode::kMissing}};
    auto mode = modes.find(signature);
    if ((trailer != "good" && trailer != "bad") || mode == modes.end()) {
      res.status = 400;
      res.set_content("bad setup option\n", "text/plain");
      return;
    }
    files->Configure(trailer == "bad", mode->second);
    res.set_content("OK", "text/plain");
  });
}

}  // namespace store
