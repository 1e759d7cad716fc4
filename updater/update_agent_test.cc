// SPDX-License-Identifier: MIT
#include "updater/update_agent.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

#include "common/instance_blocks.h"
#include "platform/file_system.h"
#include "platform/single_instance_block.h"
#include "platform/testing/versioned_file.h"
#include "platform/thread_message.h"
#include "updater/testing/update_fixture.h"
#include "updater/update_records.h"

namespace updater {
namespace {

using platform::FileVersion;
using platform::testing::VersionedFileBytes;
using testing::ListedFile;
using testing::UpdateFixture;

// The fields are settle, before_restart, close_limit and self_test_limit: no pauses around the
// install, 5 s for programs to end, and 20 s for the self-test.
constexpr UpdateAgentTimings kQuick{std::chrono::milliseconds(0), std::chrono::milliseconds(0),
                                    std::chrono::milliseconds(5000),
                                    std::chrono::milliseconds(20000)};

// zlib's CRC-32 seeded with 0, the value the list's CheckSum and the state file's CheckSum carry.
uint32_t Crc32(const std::string& bytes) {
  return static_cast<uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string Program(uint16_t build, const std::string& payload) {
  return VersionedFileBytes(FileVersion{10, 0, 0, build}, payload);
}

void RunCheck(UpdateFixture& f) {
  // The trailing "/" exercises the constructor's trimming, and done() must hold whatever the check
  // did.
  UpdateAgent agent(f.program_directory() + "/", kQuick);
  agent.CheckForUpdates();
  EXPECT_TRUE(agent.done());
}

// The shelf's instance block, held by the test's thread as if it were the
// shelf's main thread.
struct RunningShelf {
  // With this block present, the agent's OpenExisting finds a shelf, so Completion posts to the
  // test's own queue instead of installing.
  RunningShelf() {
    queue = platform::MessageQueue::Create();
    block = platform::SingleInstanceBlock::CreateOrOpen(common::kShelfBlockName);
    block->set_thread_id(queue->thread_id());
  }
  // Messages that arrived within a short wait.
  std::vector<uint32_t> Messages() {
    std::vector<uint32_t> seen;
    while (auto m = queue->Get(seen.empty() ? 2000 : 100)) seen.push_back(m->message);
    return seen;
  }
  std::unique_ptr<platform::MessageQueue> queue;
  std::unique_ptr<platform::SingleInstanceBlock> block;
};

// No shelf block exists, so Completion installs on the check's own thread.
TEST(UpdateAgentTest, StagesTheNewerFilesAndInstallsThemAtOnceWhenNoShelfRuns) {
  UpdateFixture f;
  ASSERT_TRUE(f.StartStore({"--signing-key", testing::ReleaseKeyPath()}));
  f.Write("VelReader", Program(1, "old reader"));
  f.Write("VelShelf", Program(1, "shelf"));
  f.Write("Pages/shelf.html", "old page");
  // VelShelf is listed at its installed version, so it is neither fetched nor written to the state
  // file, which lists two files.
  const std::string reader = Program(2, "new reader"), page = "<html>new page</html>";
  f.ServeList({testing::Versioned("VelReader", reader, "10.0.0.2"),
               testing::Versioned("VelShelf", Program(1, "shelf"), "10.0.0.1"),
               testing::Dated("Pages\\shelf.html", page, "2099-01-01 00:00:00")});

  RunCheck(f);

  // The state file is installed into the program directory along with the files, with every
  // DownloadStatus TRUE.
  const std::string state =
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<root>\r\n<FileList FileNum=\"2\">\r\n"
      "<FileInfo>\r\n<Name>VelReader</Name>\r\n<Url>" + f.store().Url("/VellumUpdate/Files/0") +
      "</Url>\r\n<Version>10.0.0.2</Version>\r\n<LastUpdate></LastUpdate>\r\n<CheckSum>" +
      std::to_string(Crc32(reader)) + "</CheckSum>\r\n<DownloadStatus> TRUE </DownloadStatus>\r\n"
      "</FileInfo>\r\n<FileInfo>\r\n<Name>Pages\\shelf.html</Name>\r\n<Url>" +
      f.store().Url("/VellumUpdate/Files/2") +
      "</Url>\r\n<Version></Version>\r\n<LastUpdate>2099-01-01 00:00:00</LastUpdate>\r\n"
      "<CheckSum>" + std::to_string(Crc32(page)) + "</CheckSum>\r\n"
      "<DownloadStatus> TRUE </DownloadStatus>\r\n</FileInfo>\r\n</FileList>\r\n</root>\r\n";
  EXPECT_EQ(f.ProgramFiles(), (std::map<std::string, std::string>{
                                  {"Pages/shelf.html", page},
                                  {"VelReader", reader},
                                  {"VelShelf", Program(1, "shelf")},
                                  {"update.xml", state}}))
      << f.Log();
  // The install leaves nothing in the staging folder.
  EXPECT_TRUE(f.StagedFiles().empty());
  EXPECT_TRUE(platform::IsExecutableFile(f.Path("VelReader")));
  // Only the two needed entries are fetched, once each. The served file indices follow list order,
  // so VelShelf's index 1 is skipped.
  EXPECT_EQ(f.FileRequests(), (std::vector<std::string>{"GET /VellumUpdate/Files/0",
                                                        "GET /VellumUpdate/Files/2"}));
}

// Type 5 makes IsUpdateNeeded return 0, so it is skipped like a current file. With nothing to
// stage, the staging folder is never created.
TEST(UpdateAgentTest, AListOfCurrentFilesFetchesAndWritesNothing) {
  UpdateFixture f;
  ASSERT_TRUE(f.StartStore({"--signing-key", testing::ReleaseKeyPath()}));
  f.Write("VelShelf", Program(3, "shelf"));
  testing::ListedFile unknown_type = testing::Versioned("Legacy", "x", "1.0");
  unknown_type.file_type = 5;
  f.ServeList({testing::Versioned("VelShelf", Program(3, "shelf"), "10.0.0.3"), unknown_type});
  auto before = f.ProgramFiles();
  RunCheck(f);
  EXPECT_EQ(f.ProgramFiles(), before);
  EXPECT_EQ(platform::GetPathKind(StagingFolder(f.program_directory())),
            platform::PathKind::kMissing);
  EXPECT_EQ(f.store().Log().size(), 2u) << "the list and its signature";
}

// The first check stages the file and posts kUpdateStagedMessage. The second finds the staged copy
// current through MarkStagedEntries, fetches nothing and posts again.
TEST(UpdateAgentTest, ARunningShelfIsToldAndAStagedUpdateIsNotFetchedAgain) {
  UpdateFixture f;
  ASSERT_TRUE(f.StartStore({"--signing-key", testing::ReleaseKeyPath()}));
  RunningShelf shelf;
  const std::string reader = Program(2, "new reader");
  f.ServeList({testing::Versioned("VelReader", reader, "10.0.0.2")});

  RunCheck(f);
  EXPECT_EQ(shelf.Messages(), std::vector<uint32_t>{kUpdateStagedMessage});
  EXPECT_TRUE(f.ProgramFiles().empty()) << "installed only when the shelf asks";
  auto staged = f.StagedFiles();
  EXPECT_EQ(staged["VelReader"], reader);
  ASSERT_EQ(staged.count("update.xml"), 1u);

  // Overwriting the state file shows the second check does not rewrite it when nothing is fetched.
  f.Write("Updater/update.xml", "kept");
  RunCheck(f);
  EXPECT_EQ(shelf.Messages(), std::vector<uint32_t>{kUpdateStagedMessage});
  // The count spans both checks, so its one request is the first check's.
  EXPECT_EQ(f.FileRequests().size(), 1u) << "the staged copy is current";
  EXPECT_EQ(f.StagedFiles()["update.xml"], "kept") << "nothing new to record";
}

// One failed fetch followed by a matching one installs after 2 fetches. A file that never matches
// stops after kMaxFetches and leaves nothing staged, not even update.xml.
TEST(UpdateAgentTest, AFileIsFetchedAgainUntilItsChecksMatchAtMostFourTimes) {
  struct Case {
    const char* fault;
    size_t fetches;
    bool installed;
  } cases[] = {{"corrupt=1&count=1", 2, true}, {"corrupt=1", 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    UpdateFixture f;
    ASSERT_TRUE(f.StartStore({"--signing-key", testing::ReleaseKeyPath()}));
    const std::string reader = Program(2, std::string(4096, 'r'));
    f.ServeList({testing::Versioned("VelReader", reader, "10.0.0.2")});
    ASSERT_TRUE(f.store().SetFault("0", c.fault));
    RunCheck(f);
    EXPECT_EQ(f.FileRequests().size(), c.fetches);
    EXPECT_EQ(f.ProgramFiles().count("VelReader"), c.installed ? 1u : 0u);
    if (!c.installed) {
      EXPECT_TRUE(f.StagedFiles().empty()) << "no state file for a file never staged";
      // The last attempt is logged with its number and its first failing check, the CRC-32.
      EXPECT_NE(f.Log().find("fetch 4: CRC-32"), std::string::npos) << f.Log();
    }
  }
}

// A checked file whose staged name cannot be taken (a folder stands there) is
// fetched again, while the files after it are recorded as staged; nothing is
// offered or installed.
TEST(UpdateAgentTest, AFileThatCannotBeRecordedAsStagedIsFetchedAgainAndNothingInstalled) {
  UpdateFixture f;
  ASSERT_TRUE(f.StartStore({"--signing-key", testing::ReleaseKeyPath()}));
  RunningShelf shelf;
  // A file inside Updater/VelReader keeps the partial copy from taking VelReader's staged name, so
  // every recording of it fails.
  f.Write("Updater/VelReader/in the way", "x");
  const std::string page = "<html>new page</html>";
  f.ServeList({testing::Versioned("VelReader", Program(2, "new reader"), "10.0.0.2"),
               testing::Dated("Pages\\shelf.html", page, "2099-01-01 00:00:00")});

  RunCheck(f);

  // VelReader's first record fails while the page is fetched, so its second fetch comes after the
  // page. Each later record failure fetches it again, four times in all.
  EXPECT_EQ(f.FileRequests(),
            (std::vector<std::string>{"GET /VellumUpdate/Files/0", "GET /VellumUpdate/Files/1",
                                      "GET /VellumUpdate/Files/0", "GET /VellumUpdate/Files/0",
                                      "GET /VellumUpdate/Files/0"}));
  EXPECT_NE(f.Log().find("VelReader, fetch 4: cannot write the staged copy"), std::string::npos)
      << f.Log();
  // VelReader is never marked downloaded, so Completion is not reached and nothing is posted.
  EXPECT_TRUE(shelf.Messages().empty()) << "not everything is staged";
  EXPECT_TRUE(f.ProgramFiles().empty());
  auto staged = f.StagedFiles();
  EXPECT_EQ(staged["Pages/shelf.html"], page);
  // Each failed recording removed the partial copy.
  EXPECT_EQ(staged.count("VelReader.kesupdate-part"), 0u);
  const std::string& state = staged["update.xml"];
  // VelReader's entry is still in the state file written when the page was recorded, only without
  // TRUE.
  EXPECT_NE(state.find("<Name>VelReader</Name>\r\n<Url>" + f.store().Url("/VellumUpdate/Files/0") +
                       "</Url>\r\n<Version>10.0.0.2</Version>\r\n<LastUpdate></LastUpdate>\r\n"
                       "<CheckSum>"),
            std::string::npos)
      << state;
  // find and rfind agree only when " TRUE " occurs exactly once, on the page's entry.
  EXPECT_EQ(state.find(" TRUE "), state.rfind(" TRUE ")) << "only the page is staged: " << state;
  EXPECT_NE(state.find("</LastUpdate>\r\n<CheckSum>" + std::to_string(Crc32(page)) +
                       "</CheckSum>\r\n<DownloadStatus> TRUE "),
            std::string::npos)
      << state;
}

// Each attack leaves the program directory as it was, stages nothing and says
// why in the log.
TEST(UpdateAgentTest, AttacksInstallNothingAndSayWhy) {
  const std::string good = Program(2, "genuine reader");
  // The same length means the substitution case differs from good only in content and digest.
  const std::string evil = Program(2, "evil    reader");  // same length as `good`
  ASSERT_EQ(good.size(), evil.size());
  const std::string key = testing::ReleaseKeyPath();
  struct Case {
    const char* name;
    std::vector<std::string> store_args;
    std::function<void(UpdateFixture&)> set_up;
    const char* logged;
  } cases[] = {
      {"unsigned list", {},
       [&](UpdateFixture& f) { f.ServeList({testing::Versioned("VelReader", good, "10.0.0.2")}); },
       "signature is missing"},
      {"wrong key", {"--signing-key", testing::OtherKeyPath()},
       [&](UpdateFixture& f) { f.ServeList({testing::Versioned("VelReader", good, "10.0.0.2")}); },
       "not valid for the release key"},
      {"replayed older list", {"--signing-key", key},
       [&](UpdateFixture& f) {
         WriteAcceptedSerial(f.program_directory(), 10);
         // Serial 10 is recorded first, so a list served with serial 9 is a replay.
         f.ServeList({testing::Versioned("VelReader", good, "10.0.0.2")}, 9);
       },
       "serial 9 is older than the accepted serial 10"},
      {"expired list", {"--signing-key", key},
       [&](UpdateFixture& f) {
         f.ServeList({testing::Versioned("VelReader", good, "10.0.0.2")}, 1,
                     testing::PastExpiry());
       },
       "the list has expired"},
      {"list without serial", {"--signing-key", key},
       [&](UpdateFixture& f) {
         f.ServeList({testing::Versioned("VelReader", good, "10.0.0.2")}, std::nullopt);
       },
       "no serial number"},
      {"file substituted after signing, same length and CRC-32", {"--signing-key", key},
       [&](UpdateFixture& f) {
         f.ServeList({testing::Versioned("VelReader", good, "10.0.0.2")});
         // This is evil without its last four bytes, extended by WithCrc32 to carry good's CRC-32,
         // as the assertion checks. Only the SHA-256 comparison can refuse it.
         std::string forged = testing::WithCrc32(evil.substr(0, evil.size() - 4), Crc32(good));
         ASSERT_EQ(Crc32(forged), Crc32(good));
         platform::testing::WriteTestFile(f.ServedFilePath(0), forged);
       },
       "the SHA-256 differs from the listed one"},
      {"file longer than listed", {"--signing-key", key},
       [&](UpdateFixture& f) {
         f.ServeList({testing::Versioned("VelReader", good, "10.0.0.2")});
         // The file runs 100000 bytes past the listed length, so it is refused as too long and not
         // fetched again.
         platform::testing::WriteTestFile(f.ServedFilePath(0), good + std::string(100000, 'x'));
       },
       "longer than the listed"},
      {"traversal names", {"--signing-key", key},
       [&](UpdateFixture& f) {
         // Four names that point outside the program directory: parent references with either
         // separator, a drive path and an absolute path. The logged text checked is the first
         // one's.
         f.ServeList({testing::Versioned("..\\VelReader", good, "10.0.0.2"),
                      testing::Versioned("Pages/../../VelReader", good, "10.0.0.2"),
                      testing::Versioned("C:\\VelReader", good, "10.0.0.2"),
                      testing::Versioned("/tmp/VelReader", good, "10.0.0.2")});
       },
       "refused ..\\VelReader: the name leaves the program directory"},
      {"downgrade", {"--signing-key", key},
       [&](UpdateFixture& f) {
         f.Write("VelReader", Program(5, "installed reader"));
         f.ServeList({testing::Versioned("VelReader", Program(1, "old reader"), "10.0.0.9")});
       },
       "is older than the installed"},
      {"entry without digests", {"--signing-key", key},
       [&](UpdateFixture& f) {
         testing::ListedFile file = testing::Versioned("VelReader", good, "10.0.0.2");
         file.omit_digests = true;
         f.ServeList({file});
       },
       "gives no SHA-256 or length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateFixture f;
    ASSERT_TRUE(f.StartStore(c.store_args));
    c.set_up(f);
    auto before = f.ProgramFiles();
    RunCheck(f);
    EXPECT_EQ(f.ProgramFiles(), before);
    EXPECT_TRUE(f.StagedFiles().empty());
    EXPECT_NE(f.Log().find(c.logged), std::string::npos) << f.Log();
    // The directory above the program directory must not gain a VelReader from any of these cases.
    std::string parent = f.program_directory().substr(0, f.program_directory().rfind('/'));
    EXPECT_EQ(platform::GetPathKind(parent + "/VelReader"), platform::PathKind::kMissing);
  }
}

// Profile.ini always sets strUpdateUrl. Only a nonzero bTest switches to strTestUrl, or to the
// built-in test host when strTestUrl is unset.
TEST(UpdateAgentTest, TheTestSwitchChoosesTheTestHostsList) {
  struct Case {
    const char* config;  // Data/config.ini, or nullptr for none
    const char* address;
  } cases[] = {
      {nullptr, "http://update.example/VellumUpdate/UpdateList.aspx"},
      {"[Common]\r\nbTest=0\r\nstrTestUrl=http://test.example\r\n",
       "http://update.example/VellumUpdate/UpdateList.aspx"},
      {"[Common]\r\nbTest=1\r\nstrTestUrl=http://test.example\r\n",
       "http://test.example/VellumUpdate/UpdateList.aspx"},
      {"[Common]\r\nbTest=1\r\n", "http://127.0.0.1:8700/VellumUpdate/UpdateList.aspx"},
  };
  for (const Case& c : cases) {
    UpdateFixture f;
    f.Write("Data/Profile.ini", "[Common]\r\nstrUpdateUrl=http://update.example\r\n");
    if (c.config) f.Write("Data/config.ini", c.config);
    // ListAddress only reads the two profile files, so no store or Register is needed.
    EXPECT_EQ(UpdateAgent(f.program_directory()).ListAddress(), c.address);
  }
}

}  // namespace
}  // namespace updater
