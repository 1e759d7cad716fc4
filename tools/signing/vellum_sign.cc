// SPDX-License-Identifier: MIT
// vellum-sign --key KEY.pem [--setup] FILE...: writes FILE.sig, the 64-byte
// Ed25519 signature of each FILE. Update lists are signed as they stand;
// with --setup the files are reader setups, signed over their chunk digests
// as the online-reading control checks them.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/signing/release_signer.h"

namespace {

bool ReadWhole(const char* path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *bytes = text.str();
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  int first_file = 3;
  const bool setup = argc > 3 && std::strcmp(argv[3], "--setup") == 0;
  if (setup) ++first_file;
  if (argc <= first_file || std::strcmp(argv[1], "--key") != 0) {
    std::fprintf(stderr, "usage: vellum-sign --key KEY.pem [--setup] FILE...\n");
    return 2;
  }
  std::string key;
  if (!ReadWhole(argv[2], &key)) {
    std::fprintf(stderr, "vellum-sign: cannot read the key %s\n", argv[2]);
    return 1;
  }
  for (int i = first_file; i < argc; ++i) {
    std::string data;
    if (!ReadWhole(argv[i], &data)) {
      std::fprintf(stderr, "vellum-sign: cannot read %s\n", argv[i]);
      return 1;
    }
    auto signature = setup ? tools::SignSetupFile(key, data) : tools::SignEd25519(key, data);
    if (!signature) {
      std::fprintf(stderr, "vellum-sign: %s is not an Ed25519 private key\n", argv[2]);
      return 1;
    }
    std::string out_path = std::string(argv[i]) + ".sig";
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    out.write(signature->data(), static_cast<std::streamsize>(signature->size()));
    if (!out.flush()) {
      std::fprintf(stderr, "vellum-sign: cannot write %s\n", out_path.c_str());
      return 1;
    }
  }
  return 0;
}
