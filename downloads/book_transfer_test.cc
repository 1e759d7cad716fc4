// SPDX-License-Identifier: MIT
// Transfers against the test store on 127.0.0.1, each fault mode included.
#include "downloads/book_transfer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <random>
#include <thread>

#include "downloads/progress_record.h"
#include "platform/file_system.h"
#include "downloads/testing/store_fixture.h"

namespace downloads {
namespace {

using std::chrono::milliseconds;
using platform::testing::WriteTestFile;

// With this size, pausing at 30 % lands mid-file, and the drop and stall faults at 150000 fall
// inside the first fetch.
constexpr int kBookSize = 600000;  // about six blocks

class BookTransferTest : public testing::StoreFixture {
 protected:
  // Short timings make retries and timeouts happen within the test: retry after 300 ms, silence
  // over 1 s fails a request.
  void SetUp() override {
    StoreFixture::SetUp();
    timing_.retry_interval = milliseconds(300);
    timing_.network_timeout = milliseconds(1000);
  }

  // A container of random bytes in the store.
  std::string MakeBook(const std::string& id, int size = kBookSize) {
    // Seeded from the id's hash, so each id gets the same bytes every time within a run, and
    // different ids get different bytes.
    std::mt19937 random(static_cast<unsigned>(std::hash<std::string>()(id)));
    std::string content(static_cast<size_t>(size), '\0');
    for (char& c : content) c = static_cast<char>(random());
    WriteTestFile(StoreFile(id), content);
    return content;
  }
  std::unique_ptr<BookTransfer> NewTransfer(const std::string& id) {
    return std::make_unique<BookTransfer>(BookUrl(id), id, folder_, timing_);
  }
  // "<missing>" marks an absent file, so it compares unequal to any container content.
  std::string Partial(const std::string& id) {
    return platform::ReadWholeFile(BookTransfer::PartialPath(folder_, id)).value_or("<missing>");
  }
  // An absent or undecodable progress file both give nullopt.
  std::optional<ProgressRecord> Progress(const std::string& id) {
    auto bytes = platform::ReadWholeFile(BookTransfer::ProgressPath(folder_, id));
    return bytes ? DecodeProgressRecord(*bytes) : std::nullopt;
  }
  // The worker's part: maintain every 20 ms until `done`.
  static bool Drive(BookTransfer& transfer, const std::function<bool()>& done) {
    // MaintainTransfer runs on every poll, as the worker would call it, even when `done` does not
    // look at it.
    return WaitFor([&] {
      transfer.MaintainTransfer();
      return done();
    });
  }
  static bool DriveToCompletion(BookTransfer& transfer) {
    // Done only when MaintainTransfer reports idle and IsComplete holds, so a transfer in the
    // middle of starting over keeps being driven.
    return Drive(transfer, [&] { return !transfer.MaintainTransfer() && transfer.IsComplete(); });
  }
  // Pauses once `fraction` has arrived; true when the threads have ended.
  static bool PauseAt(BookTransfer& transfer, float fraction) {
    // After Stop, the files stay open until the next MaintainTransfer closes them.
    if (!Drive(transfer, [&] { return transfer.Progress() >= fraction; })) return false;
    transfer.Stop();
    return Drive(transfer, [&] { return !transfer.AnyThreadRunning(); });
  }

  DownloadTiming timing_;
};

TEST_F(BookTransferTest, FetchesAContainerAndKeepsItsProgressUntilFinished) {
  std::string content = MakeBook(id_);
  auto transfer = NewTransfer(id_);
  transfer->Start();
  ASSERT_TRUE(DriveToCompletion(*transfer));
  EXPECT_FLOAT_EQ(transfer->Progress(), 1.0f);
  EXPECT_EQ(transfer->failed_attempts(), 0);
  // Destroying the transfer syncs and closes the files, so what is read next is what lies on disk.
  transfer.reset();
  EXPECT_EQ(Partial(id_), content);
  auto progress = Progress(id_);
  ASSERT_TRUE(progress);
  EXPECT_EQ(progress->next, kBookSize);
  // The probe and the fetch: neither asked for a range.
  EXPECT_EQ(BookLog(id_).size(), 2u);
  EXPECT_FALSE(LogHas(id_, "range=bytes"));
}

TEST_F(BookTransferTest, APausedDownloadResumesWithARangeFromItsProgress) {
  std::string content = MakeBook(id_);
  // Throttling slows the body so the pause at 30 % lands part way through.
  ASSERT_TRUE(store_->SetFault(id_, "throttle=400000"));
  auto transfer = NewTransfer(id_);
  transfer->Start();
  ASSERT_TRUE(PauseAt(*transfer, 0.3f));
  // False because the transfer is stopped. This call closes both files without removing them.
  ASSERT_FALSE(transfer->MaintainTransfer());  // closes the files, keeps them
  auto progress = Progress(id_);
  ASSERT_TRUE(progress);
  EXPECT_GT(progress->next, 0);
  EXPECT_LT(progress->next, kBookSize);
  // Every byte before `next` must already equal the container.
  EXPECT_EQ(Partial(id_).substr(0, static_cast<size_t>(progress->next)),
            content.substr(0, static_cast<size_t>(progress->next)));

  transfer->Resume();
  ASSERT_TRUE(DriveToCompletion(*transfer));
  transfer.reset();
  EXPECT_EQ(Partial(id_), content);
  // The resume asks for the bytes from the saved `next` and gets a 206.
  EXPECT_TRUE(LogHas(id_, "range=bytes=" + std::to_string(progress->next) + "- status=206"));
}

// After the pause the server misbehaves (or never took ranges): the resumed
// answer is the whole container, whose first bytes are dropped.
TEST_F(BookTransferTest, AWholeBodyAnswerToAResumeStartsTheStreamOverFromZero) {
  // Two fault modes, each on its own id (suffix A or B), so their logs and files stay apart.
  for (const std::string fault : {"ignore-range", "range-200"}) {
    std::string id = id_ + (fault == "ignore-range" ? "A" : "B");
    std::string content = MakeBook(id);
    ASSERT_TRUE(store_->SetFault(id, fault + "&throttle=400000"));
    auto transfer = NewTransfer(id);
    transfer->Start();
    ASSERT_TRUE(PauseAt(*transfer, 0.3f));
    // The throttle is lifted for the rest but the fault stays, so the resumed answer is a 200 of
    // the whole container.
    ASSERT_TRUE(store_->SetFault(id, fault));
    transfer->Resume();
    ASSERT_TRUE(DriveToCompletion(*transfer)) << fault;
    transfer.reset();
    EXPECT_EQ(Partial(id), content) << fault;
    std::vector<std::string> log = BookLog(id);
    // Four requests in the log: probe, fetch, the probe after Resume, and the resumed fetch.
    ASSERT_EQ(log.size(), 4u) << fault;
    // Without "Accept-Ranges" no range is asked for; with it, the 200 is taken.
    EXPECT_NE(log[3].find(fault == "ignore-range" ? "range=- status=200" : "status=200"),
              std::string::npos) << log[3];
  }
}

// Faults that heal: each one fails an attempt, the transfer tries again and
// the container arrives whole.
TEST_F(BookTransferTest, RecoversFromBrokenAndFailingAnswers) {
  struct Case {
    const char* name;
    const char* fault;
    const char* expected_log;  // a request the recovery must have made
  } cases[] = {
      // The probe's answer counts too, hence count=2.
      {"Dropped", "drop-after=150000&count=2", "range=bytes=150000- status=206"},
      {"Stalled", "stall-after=150000&stall-ms=5000&count=2", "range=bytes=150000- status=206"},
      {"Missing", "not-found&count=2", "range=- status=200"},
  };
  // Each case uses its own id, so logs and files do not mix.
  for (const Case& c : cases) {
    std::string id = id_ + c.name;
    std::string content = MakeBook(id);
    ASSERT_TRUE(store_->SetFault(id, c.fault));
    auto transfer = NewTransfer(id);
    transfer->Start();
    ASSERT_TRUE(DriveToCompletion(*transfer)) << c.name;
    if (std::string(c.name) == "Missing") {
      // Two 404s stay under kMaxRefusals (3), so the preparation keeps probing and the third probe
      // succeeds.
      EXPECT_EQ(transfer->failed_attempts(), 2);
    }
    transfer.reset();
    EXPECT_EQ(Partial(id), content) << c.name;
    EXPECT_TRUE(LogHas(id, c.expected_log)) << c.name;
  }
}

// The 404 never heals, so no probe succeeds, OpenFilesLocked never runs, and no file is created.
TEST_F(BookTransferTest, AnErrorPageIsNeverWritten) {
  MakeBook(id_);
  ASSERT_TRUE(store_->SetFault(id_, "not-found"));
  auto transfer = NewTransfer(id_);
  transfer->Start();
  // The transfer is freed while it is still retrying; the destructor stops it during the retry
  // wait.
  ASSERT_TRUE(Drive(*transfer, [&] { return transfer->failed_attempts() >= 2; }));
  EXPECT_FALSE(transfer->IsComplete());
  transfer.reset();
  EXPECT_EQ(Partial(id_), "<missing>");
  EXPECT_FALSE(Progress(id_));
}

TEST_F(BookTransferTest, AChangedCopyOnTheServerStartsOver) {
  MakeBook(id_);
  // The file changes between the probe and the fetch.
  ASSERT_TRUE(store_->SetFault(id_, "change&count=1"));
  auto transfer = NewTransfer(id_);
  transfer->Start();
  ASSERT_TRUE(DriveToCompletion(*transfer));
  transfer.reset();
  auto now = platform::ReadWholeFile(StoreFile(id_));
  ASSERT_TRUE(now);
  // The partial file must hold the changed content that is now in the store.
  EXPECT_EQ(Partial(id_), *now);
  EXPECT_EQ(BookLog(id_).size(), 4u);  // probe, refused fetch, probe, fetch
}

// What lies in the folder decides where a download starts.
TEST_F(BookTransferTest, ResumesOnlyFilesOfTheSameCopy) {
  // Each case lays down a partial file and a progress record, then checks whether the fetch
  // resumed at 250000.
  enum class Record { kSame, kOtherETag, kOtherLength, kFirstFormat, kDamaged, kNone };
  enum class Lying { kHalf, kHalfAndSurplus, kNone };
  struct Case {
    const char* name;
    Lying partial;
    Record progress;
    bool resumes;
  } cases[] = {
      {"Same", Lying::kHalf, Record::kSame, true},
      {"OtherETag", Lying::kHalf, Record::kOtherETag, false},
      {"OtherLength", Lying::kHalf, Record::kOtherLength, false},
      {"FirstFormat", Lying::kHalf, Record::kFirstFormat, false},
      {"Damaged", Lying::kHalf, Record::kDamaged, false},
      {"NoProgress", Lying::kHalfAndSurplus, Record::kNone, false},
      {"NoPartial", Lying::kNone, Record::kSame, false},
  };
  httplib::Client client("127.0.0.1", store_->port());
  for (const Case& c : cases) {
    std::string id = id_ + c.name;
    std::string content = MakeBook(id);
    // A plain GET of the whole container, used only to read the validators that make a matching
    // record.
    auto head = client.Get(("/books/" + id + ".vellum").c_str());
    ASSERT_TRUE(head);
    ProgressRecord record;
    record.total = record.end = record.copy.length = kBookSize;
    record.next = 250000;
    record.copy.etag = head->get_header_value("ETag");
    record.copy.last_modified = head->get_header_value("Last-Modified");
    std::string progress = EncodeProgressRecord(record);
    if (c.progress == Record::kOtherETag) {
      record.copy.etag = "\"another\"";
      progress = EncodeProgressRecord(record);
    } else if (c.progress == Record::kOtherLength) {
      record.total = record.end = record.copy.length = kBookSize + 1;
      progress = EncodeProgressRecord(record);
    } else if (c.progress == Record::kFirstFormat) {
      // A head without a copy identity cannot match the probed copy, so the transfer starts over.
      progress = EncodeProgressHead(kBookSize, 250000, kBookSize);
    } else if (c.progress == Record::kDamaged) {
      progress = "junk";
    }
    // The filler after byte 250000 means the final comparison only passes once every later byte
    // has come from the server.
    std::string half = content.substr(0, 250000) + std::string(kBookSize - 250000, 'x');
    // The surplus makes the file longer than the container, which fails the length check in
    // OpenFilesLocked.
    if (c.partial == Lying::kHalfAndSurplus) half += "surplus";
    if (c.partial != Lying::kNone) WriteTestFile(BookTransfer::PartialPath(folder_, id), half);
    if (c.progress != Record::kNone)
      WriteTestFile(BookTransfer::ProgressPath(folder_, id), progress);

    auto transfer = NewTransfer(id);
    transfer->Start();
    ASSERT_TRUE(DriveToCompletion(*transfer)) << c.name;
    transfer.reset();
    EXPECT_EQ(Partial(id), content) << c.name;
    // Only "Same" resumes; every other case starts over with a whole-body fetch.
    EXPECT_EQ(LogHas(id, "range=bytes=250000- status=206"), c.resumes) << c.name;
  }
}

TEST_F(BookTransferTest, DeletionRemovesBothFiles) {
  MakeBook(id_);
  ASSERT_TRUE(store_->SetFault(id_, "throttle=300000"));
  auto transfer = NewTransfer(id_);
  transfer->Start();
  ASSERT_TRUE(Drive(*transfer, [&] { return transfer->Progress() > 0.2f; }));
  transfer->MarkForDeletion();
  transfer->Stop();
  // MaintainTransfer deletes both files once the threads have ended, before the destructor runs.
  ASSERT_TRUE(Drive(*transfer, [&] {
    return !transfer->MaintainTransfer() && !transfer->AnyThreadRunning();
  }));
  EXPECT_EQ(Partial(id_), "<missing>");
  EXPECT_FALSE(Progress(id_));
  // The destructor must not bring the deleted partial file back.
  transfer.reset();
  EXPECT_EQ(Partial(id_), "<missing>");
}

}  // namespace
}  // namespace downloads
