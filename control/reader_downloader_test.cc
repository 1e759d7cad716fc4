// SPDX-License-Identifier: MIT
// The reader download against the test store: ranges, faults, checks and
// the write.
#include "control/reader_downloader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/release_signature.h"
#include "control/testing/setup_store_test.h"
#include "platform/file_system.h"
#include "platform/testing/scripted_prompter.h"

namespace control {
namespace {

using platform::PromptAnswer;
using platform::testing::ScriptedPrompter;

class ReaderDownloaderTest : public testing::SetupStoreTest {
 protected:
  // Five chunks, the last one short: a part for each.
  ReaderDownloaderTest() : SetupStoreTest(4 * common::kSetupChunkBytes + common::kSetupChunkBytes / 2) {}

  void SetUp() override {
    SetupStoreTest::SetUp();
    local_path_ = home_->path() + "VelReader.exe";
    timings_.timeout = std::chrono::milliseconds(5000);
  }

  std::unique_ptr<ReaderDownloader> Start(const std::string& url) {
    auto downloader = std::make_unique<ReaderDownloader>(
        url, local_path_, &prompter_, platform::UserLanguage::kEnglish, timings_);
    downloader->Probe();
    downloader->StartParts();
    return downloader;
  }
  // Polls until the download is complete; false on time-out.
  static bool Complete(ReaderDownloader& downloader) {
    return WaitFor([&] { return downloader.Progress() == -1; });
  }
  std::string LocalFile() const {
    return platform::ReadWholeFile(local_path_).value_or("<missing>");
  }
  // The program and any file made on its way there, in the program's folder.
  std::vector<std::string> ProgramFiles() const {
    const size_t slash = local_path_.rfind('/');
    const std::string name = local_path_.substr(slash + 1);
    std::vector<std::string> names;
    for (const auto& entry : platform::ListFolder(local_path_.substr(0, slash))
                                 .value_or(std::vector<platform::FolderEntry>{}))
      if (entry.name.starts_with(name)) names.push_back(entry.name);
    return names;
  }
  static int RangedRequests(const std::vector<std::string>& log) {
    int ranged = 0;
    for (const std::string& line : log) ranged += line.find("range=bytes=") != std::string::npos;
    return ranged;
  }

  std::string local_path_;
  DownloaderTimings timings_;
  ScriptedPrompter prompter_;
};

TEST_F(ReaderDownloaderTest, FetchesFiveRangesAndWritesTheFileWithItsTrailer) {
  auto downloader = Start(SetupUrl());
  EXPECT_TRUE(downloader->ranges_supported());
  ASSERT_EQ(downloader->total_length(), static_cast<int64_t>(Served().size()));
  ASSERT_EQ(downloader->parts().size(), 5u);
  // Each part takes whole chunks, the last one what is left.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(downloader->parts()[i]->start, static_cast<int64_t>(i * common::kSetupChunkBytes));
  EXPECT_EQ(downloader->parts()[3]->end, downloader->parts()[4]->start);
  EXPECT_EQ(downloader->parts()[4]->end, downloader->total_length());
  ASSERT_TRUE(Complete(*downloader));
  EXPECT_EQ(downloader->error_code(), kNoError);
  EXPECT_TRUE(downloader->written());
  EXPECT_TRUE(LocalFile() == Written());
  EXPECT_TRUE(platform::IsExecutableFile(local_path_));
  EXPECT_EQ(ProgramFiles(), std::vector<std::string>{"VelReader.exe"});
  // The first part asks without a Range header; the other four from their starts.
  std::vector<std::string> log = SetupLog();
  EXPECT_EQ(RangedRequests(log), 4);
  EXPECT_EQ(log.size(), 5u + 1u);  // and the probe
}

TEST_F(ReaderDownloaderTest, WithoutRangesOnePartFetchesTheWholeFile) {
  ASSERT_TRUE(store_->SetFault("VelReader", "ignore-range"));
  auto downloader = Start(SetupUrl());
  EXPECT_FALSE(downloader->ranges_supported());
  ASSERT_EQ(downloader->parts().size(), 1u);
  ASSERT_TRUE(Complete(*downloader));
  EXPECT_TRUE(downloader->written());
  EXPECT_TRUE(LocalFile() == Written());
  EXPECT_EQ(RangedRequests(SetupLog()), 0);
}

// Each fault costs the parts attempts, never bytes: the file still arrives
// whole. The plans apply to the probe as well, so each leaves it room.
struct FaultCase {
  const char* name;
  const char* options;
};

class ReaderDownloaderFaultTest : public ReaderDownloaderTest,
                                  public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ReaderDownloaderFaultTest, RecoversTheWholeFile) {
  ASSERT_TRUE(store_->SetFault("VelReader", GetParam().options));
  auto downloader = Start(SetupUrl());
  ASSERT_GT(downloader->total_length(), 0);
  ASSERT_TRUE(Complete(*downloader)) << GetParam().name;
  EXPECT_EQ(downloader->error_code(), kNoError);
  EXPECT_TRUE(LocalFile() == Written()) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Faults, ReaderDownloaderFaultTest,
                         ::testing::Values(FaultCase{"closed early", "drop-after=9000&count=6"},
                                           FaultCase{"short parts", "range-limit=7000"},
                                           FaultCase{"whole file for a range", "range-200&count=4"},
                                           FaultCase{"slow parts", "throttle=400000"},
                                           FaultCase{"stalled parts",
                                                     "stall-after=5000&stall-ms=300&count=4"}));

TEST_F(ReaderDownloaderTest, AConnectionThatBringsNothingBacksOff) {
  // Every answer ends before its first byte; without a pause between
  // attempts each part would hammer the store.
  ASSERT_TRUE(store_->SetFault("VelReader", "drop-after=0"));
  auto downloader = Start(SetupUrl());
  ASSERT_EQ(downloader->parts().size(), 5u);
  auto began = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& part : downloader->parts())
      if (part->attempts.load() < 3) return false;
    return true;
  }));
  // Pauses of 100 and then 200 ms lie between a part's first and third
  // attempts (the parts started a moment before `began`).
  EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(250));
  downloader->Stop();
  EXPECT_EQ(downloader->Progress(), 0);
}

struct RejectCase {
  const char* name;
  const char* setup;  // /control/setup options, or "" for none
  bool empty_file;
  uint32_t error;
};

class ReaderDownloaderRejectTest : public ReaderDownloaderTest,
                                   public ::testing::WithParamInterface<RejectCase> {};

TEST_P(ReaderDownloaderRejectTest, WritesNothing) {
  const RejectCase& c = GetParam();
  if (*c.setup) ConfigureSetup(c.setup);
  if (c.empty_file) SetSource("");
  auto downloader = Start(SetupUrl());
  ASSERT_TRUE(Complete(*downloader));
  EXPECT_EQ(downloader->error_code(), c.error);
  EXPECT_FALSE(downloader->written());
  EXPECT_TRUE(ProgramFiles().empty());
  EXPECT_EQ(downloader->Progress(), -1);  // and stays so
}

// The tampered files carry a trailer that fits them, so only the signature
// can tell: it covers every chunk, the length and nothing of another kind.
INSTANTIATE_TEST_SUITE_P(
    Checks, ReaderDownloaderRejectTest,
    ::testing::Values(
        RejectCase{"bad trailer", "trailer=bad", false, kChecksumMismatch},
        RejectCase{"only a trailer", "", true, kDataTooShort},
        RejectCase{"bad signature", "signature=bad", false, kBadSignature},
        RejectCase{"missing signature", "signature=missing", false, kBadSignature},
        RejectCase{"byte flipped in the first chunk", "tamper=first", false, kBadSignature},
        RejectCase{"byte flipped in a middle chunk", "tamper=middle", false, kBadSignature},
        RejectCase{"byte flipped in the last chunk", "tamper=last", false, kBadSignature},
        RejectCase{"last byte cut off", "tamper=truncate", false, kBadSignature},
        RejectCase{"one byte added", "tamper=extend", false, kBadSignature},
        RejectCase{"signed as a whole file", "signature=whole-file", false, kBadSignature},
        RejectCase{"signature of another file", "signature=other-file", false, kBadSignature}));

TEST_F(ReaderDownloaderTest, RefusesAHostThatIsNotTheStore) {
  std::string url = "http://localhost:" + std::to_string(store_->port()) + "/setup/VelReader.exe";
  auto downloader = Start(url);
  EXPECT_EQ(downloader->error_code(), kAddressRefused);
  EXPECT_EQ(downloader->Progress(), -1);
  EXPECT_TRUE(downloader->parts().empty());
  EXPECT_TRUE(SetupLog().empty());
}

TEST_F(ReaderDownloaderTest, AnUnreachableStoreLeavesNothingToFetch) {
  auto downloader = Start(store_->Url("/setup/Missing.exe"));
  EXPECT_EQ(downloader->total_length(), 0);
  EXPECT_EQ(downloader->Progress(), 0);
  EXPECT_EQ(downloader->error_code(), kNoError);
}

TEST_F(ReaderDownloaderTest, StopEndsStalledPartsWithoutWaitingForTheTimeOut) {
  timings_.timeout = std::chrono::milliseconds(30000);
  ASSERT_TRUE(store_->SetFault("VelReader", "stall-after=1000&stall-ms=20000"));
  // The probe reads no body, so it is not held up by the stall.
  auto downloader = Start(SetupUrl());
  ASSERT_TRUE(WaitFor([&] { return downloader->Progress() > 0; }));
  auto began = std::chrono::steady_clock::now();
  downloader->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
  for (const auto& part : downloader->parts()) EXPECT_TRUE(part->attempted.load());
  EXPECT_FALSE(downloader->written());
  EXPECT_TRUE(ProgramFiles().empty());
}

TEST_F(ReaderDownloaderTest, AFileThatCannotBePutInPlaceAsksToRetry) {
  // A folder where the program belongs: the download completes, the file
  // cannot take its place.
  ASSERT_TRUE(platform::MakeFolder(local_path_));
  platform::testing::WriteTestFile(local_path_ + "/inside", "x");
  prompter_ = ScriptedPrompter({PromptAnswer::kRetry, PromptAnswer::kCancel});
  auto downloader = Start(SetupUrl());
  ASSERT_TRUE(Complete(*downloader));
  EXPECT_FALSE(downloader->written());
  ASSERT_EQ(prompter_.shown().size(), 2u);
  EXPECT_EQ(prompter_.shown()[0].buttons, platform::PromptButtons::kRetryCancel);
  EXPECT_NE(prompter_.shown()[0].text.find("Fialed to update file: \"" + local_path_ + "\""),
            std::string::npos);
  // The next poll tries again, and succeeds once the way is clear.
  ASSERT_TRUE(platform::RemoveFile(local_path_ + "/inside"));
  ASSERT_TRUE(platform::RemoveEmptyFolder(local_path_));
  EXPECT_EQ(downloader->Progress(), -1);
  EXPECT_TRUE(downloader->written());
  EXPECT_EQ(prompter_.shown().size(), 2u);
  EXPECT_TRUE(LocalFile() == Written());
  EXPECT_EQ(ProgramFiles(), std::vector<std::string>{"VelReader.exe"});
}

TEST_F(ReaderDownloaderTest, AFolderThatCannotHoldTheFileAsksBeforeFetchingAnything) {
  const std::string blocker = home_->path() + "blocked";
  platform::testing::WriteTestFile(blocker, "a file where the folder should be");
  local_path_ = blocker + "/VelReader.exe";
  prompter_ = ScriptedPrompter({PromptAnswer::kRetry, PromptAnswer::kCancel});
  auto downloader = Start(SetupUrl());
  EXPECT_EQ(prompter_.shown().size(), 2u);
  EXPECT_TRUE(downloader->parts().empty());
  EXPECT_EQ(downloader->Progress(), -1);
  EXPECT_FALSE(downloader->written());
  EXPECT_EQ(downloader->error_code(), kNoError);
  EXPECT_EQ(SetupLog().size(), 1u);  // the probe only
}

}  // namespace
}  // namespace control
