// SPDX-License-Identifier: MIT
// Base64 speed against OpenSSL's EVP_EncodeBlock / EVP_DecodeBlock on the same
// 16 MiB of random bytes, every result a freshly allocated buffer on both
// sides. Workloads:
//   encode/*       bytes to text (ours adds a CR LF every 76 characters)
//   decode/*       the unbroken text EVP_EncodeBlock made, back to bytes
//   decode-lines/vellum  our line-broken text back to bytes (the stored form),
//                  compared with OpenSSL's decode of the unbroken text
// Pick some with --benchmark_filter=REGEX (e.g. --benchmark_filter=encode);
// the other Google Benchmark flags work too. After the table each workload
// prints its speed as a multiple of OpenSSL's, from CPU time (steadier than
// wall time on a shared machine): above 1.00 is faster.
#include <benchmark/benchmark.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "common/codecs.h"

namespace {

constexpr size_t kInputBytes = 16 * 1024 * 1024;

struct Inputs {
  std::string bytes;
  std::string text;        // EVP_EncodeBlock's output, one unbroken line
  std::string lines_text;  // common::EncodeBase64's output, CR LF every 76
};

const Inputs& GetInputs() {
  static const Inputs inputs = [] {
    Inputs in;
    std::mt19937_64 random(20261213);
    in.bytes.resize(kInputBytes);
    for (char& c : in.bytes) c = static_cast<char>(random());
    in.text.resize((kInputBytes + 2) / 3 * 4 + 1);
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(in.text.data()),
                            reinterpret_cast<const unsigned char*>(in.bytes.data()),
                            static_cast<int>(kInputBytes));
    in.text.resize(static_cast<size_t>(n));
    in.lines_text = common::EncodeBase64(in.bytes);
    return in;
  }();
  return inputs;
}

// Both sides must do the same work for the ratio to mean anything.
void CheckAgreement() {
  const Inputs& in = GetInputs();
  std::string unbroken;
  for (char c : in.lines_text) {
    if (c != '\r' && c != '\n') unbroken += c;
  }
  if (unbroken != in.text || common::DecodeBase64(in.text) != in.bytes ||
      common::DecodeBase64(in.lines_text) != in.bytes) {
    std::fprintf(stderr, "codecs_bench: our base64 disagrees with OpenSSL's\n");
    std::exit(1);
  }
}

void EncodeVellum(benchmark::State& state) {
  const Inputs& in = GetInputs();
  for (auto _ : state) {
    std::string text = common::EncodeBase64(in.bytes);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kInputBytes));
}

void EncodeOpenSsl(benchmark::State& state) {
  const Inputs& in = GetInputs();
  for (auto _ : state) {
    std::unique_ptr<unsigned char[]> text(new unsigned char[in.text.size() + 1]);
    benchmark::DoNotOptimize(EVP_EncodeBlock(
        text.get(), reinterpret_cast<const unsigned char*>(in.bytes.data()),
        static_cast<int>(kInputBytes)));
    benchmark::DoNotOptimize(text.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kInputBytes));
}

void DecodeVellum(benchmark::State& state, const std::string* text) {
  for (auto _ : state) {
    std::string bytes = common::DecodeBase64(*text);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kInputBytes));
}

void DecodeOpenSsl(benchmark::State& state) {
  const Inputs& in = GetInputs();
  for (auto _ : state) {
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[in.text.size() / 4 * 3]);
    benchmark::DoNotOptimize(EVP_DecodeBlock(
        bytes.get(), reinterpret_cast<const unsigned char*>(in.text.data()),
        static_cast<int>(in.text.size())));
    benchmark::DoNotOptimize(bytes.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kInputBytes));
}

// The console table, then each workload's speed relative to its reference.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        seconds_[run.benchmark_name()] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    const std::pair<const char*, const char*> pairs[] = {
        {"encode/vellum", "encode/openssl"},
        {"decode/vellum", "decode/openssl"},
        {"decode-lines/vellum", "decode/openssl"},
    };
    std::printf("\nSpeed against OpenSSL %s (its CPU time / ours):\n",
                OpenSSL_version(OPENSSL_VERSION));
    for (const auto& [ours, reference] : pairs) {
      auto a = seconds_.find(ours), b = seconds_.find(reference);
      if (a == seconds_.end() || b == seconds_.end()) continue;
      std::printf("  %-20s %5.2fx %s\n", ours, b->second / a->second, reference);
    }
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
#if !defined(__OPTIMIZE__)
  std::printf("WARNING: built without optimisation; figures are meaningless\n");
#endif
#if !defined(NDEBUG)
  std::printf("WARNING: built with assertions on\n");
#endif
  CheckAgreement();
  const Inputs& in = GetInputs();
  benchmark::RegisterBenchmark("encode/vellum", EncodeVellum);
  benchmark::RegisterBenchmark("encode/openssl", EncodeOpenSsl);
  benchmark::RegisterBenchmark("decode/vellum", DecodeVellum, &in.text);
  benchmark::RegisterBenchmark("decode/openssl", DecodeOpenSsl);
  benchmark::RegisterBenchmark("decode-lines/vellum", DecodeVellum, &in.lines_text);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
