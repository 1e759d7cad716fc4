// SPDX-License-Identifier: MIT
#include "bookfile/import_book_model.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "bookfile/book_registrar.h"
#include "library/testing/library_rows.h"
#include "bookfile/testing/sample_book.h"
#include "platform/testing/scoped_home.h"

namespace bookfile {
namespace {

using platform::testing::ScopedHome;
using platform::testing::WriteTestFile;
using library::testing::LibraryRows;
using testing::SampleBook;
using testing::WriteSampleBook;
using Rows = std::vector<std::string>;

// Records what the import thread reports, as one line per call.
class Recorder final : public ImportBookModel::Listener {
 public:
  // Each callback records one short line, so a test can compare the whole call order with a single
  // vector.
  void ImportStarted(size_t total) override { Add("started " + std::to_string(total)); }
  void FileStarted(size_t row, const std::string&) override { Add("file " + std::to_string(row)); }
  void Progress(size_t position) override { Add("progress " + std::to_string(position)); }
  void ImportFailed(const std::vector<std::string>& failed) override {
    Add("failed " + std::to_string(failed.size()));
  }
  void ImportFinished() override { Add("finished"); }

  // Returns a copy under the lock, because the import thread may still be calling Add.
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
  }

 private:
  void Add(std::string call) {
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.push_back(std::move(call));
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

class ImportBookModelTest : public ::testing::Test {
 protected:
  ImportBookModel::RegistrarFactory Register() { return BookFileRegistrars(folders_); }

  // home_ is declared before folders_ because folders_ is built from home_.path(), and members are
  // initialised in declaration order.
  ScopedHome home_;
  BookFolders folders_{home_.path(), home_.path() + "VellumFiles"};
  // Each model is a local inside a test body and is destroyed before the fixture, so the recorder
  // outlives every model, as the listener must.
  Recorder recorder_;
};

TEST_F(ImportBookModelTest, ImportsAFolderTreeAndListsWhatFailed) {
  const std::string root = home_.path() + "Import";
  WriteSampleBook(root + "/a.vellum", SampleBook("B-A"));
  WriteSampleBook(root + "/Sub/Deeper/c.vellum", SampleBook("B-C"));
  WriteTestFile(root + "/Sub/broken.vellum", "not a container");
  WriteTestFile(root + "/Sub/notes.txt", "ignored");
  const std::string single = home_.path() + "single.vellum";
  WriteSampleBook(single, SampleBook("B-S"));

  // The missing file must be dropped from the rows and must not count as a failure, while
  // notes.txt is not a container and is not listed.
  ImportBookModel model("reader", {root}, {single, home_.path() + "missing.vellum"}, Register(),
                        &recorder_);
  ASSERT_EQ(model.Open(), ImportBookModel::OpenResult::kAutomaticImport);
  EXPECT_TRUE(model.automatic());
  model.WaitUntilFinished();
  EXPECT_TRUE(model.finished());

  ASSERT_EQ(model.rows().size(), 4u);
  // The given file comes first, then the folder's finds: a.vellum, then Sub/broken.vellum, then
  // Sub/Deeper/c.vellum.
  EXPECT_EQ(model.rows()[0].path, single);
  EXPECT_EQ(model.rows()[1].path, root + "/a.vellum");
  EXPECT_EQ(model.rows()[2].path, root + "/Sub/broken.vellum");
  EXPECT_EQ(model.rows()[3].path, root + "/Sub/Deeper/c.vellum");
  // "not a container" is 15 bytes; 15 / 1048576 is about 0.0000143, which prints as "0.00 M".
  EXPECT_EQ(model.rows()[2].size, "0.00 M");
  EXPECT_EQ(model.failed(), Rows{root + "/Sub/broken.vellum"});
  // Four files and no stop, so every file gets both "file" and "progress"; one failure gives
  // "failed 1" just before "finished".
  EXPECT_EQ(recorder_.calls(),
            (Rows{"started 4", "file 0", "progress 1", "file 1", "progress 2", "file 2",
                  "progress 3", "file 3", "progress 4", "failed 1", "finished"}));
  // Only the three real sample books reach the library; the broken file adds no entry.
  EXPECT_EQ(LibraryRows("select id from vellum order by id;"), (Rows{"B-A", "B-C", "B-S"}));
}

TEST_F(ImportBookModelTest, OpenDecidesBetweenClosingImportingAndWaiting) {
  WriteTestFile(home_.path() + "Empty/readme.txt", "no books here");
  struct Case {
    const char* name;
    std::string user;
    std::vector<std::string> folders, files;
    ImportBookModel::OpenResult result;
  } cases[] = {
      {"nothing given", "reader", {}, {}, ImportBookModel::OpenResult::kWaitForUser},
      {"no user", "", {}, {}, ImportBookModel::OpenResult::kClose},
      {"folder without books", "reader", {home_.path() + "Empty"}, {},
       ImportBookModel::OpenResult::kClose},
      {"a file for a folder", "reader", {home_.path() + "Empty/readme.txt"}, {},
       ImportBookModel::OpenResult::kClose},
      {"only missing files", "reader", {}, {home_.path() + "gone.vellum"},
       ImportBookModel::OpenResult::kClose},
  };
  // Each case builds its own model. None of them starts an import, which is why busy() stays false
  // and the shared recorder stays empty.
  for (const Case& c : cases) {
    ImportBookModel model(c.user, c.folders, c.files, Register(), &recorder_);
    EXPECT_EQ(model.Open(), c.result) << c.name;
    EXPECT_FALSE(model.busy()) << c.name;
  }
  EXPECT_TRUE(recorder_.calls().empty());
}

TEST_F(ImportBookModelTest, ChosenFilesAreListedOnceAndCanBeDeleted) {
  const std::string a = home_.path() + "a.vellum";
  WriteSampleBook(a, SampleBook("B-A"));
  ImportBookModel model("reader", {}, {}, Register(), &recorder_);
  ASSERT_EQ(model.Open(), ImportBookModel::OpenResult::kWaitForUser);
  // With no rows, StartImport returns kEmptyList and starts no thread.
  EXPECT_EQ(model.StartImport(), ImportBookModel::StartResult::kEmptyList);

  // a is given twice but listed once; the missing path is still listed, with an empty size.
  ASSERT_TRUE(model.AddChosenFiles({a, home_.path() + "gone.vellum", a}));
  ASSERT_EQ(model.rows().size(), 2u);
  EXPECT_EQ(model.rows()[1].size, "") << "a file that cannot be found has no size";
  // Index 7 is out of range and ignored; the call still returns true.
  ASSERT_TRUE(model.DeleteRows({1, 7}));
  ASSERT_EQ(model.rows().size(), 1u);

  ASSERT_EQ(model.StartImport(), ImportBookModel::StartResult::kStarted);
  model.WaitUntilFinished();
  EXPECT_TRUE(model.failed().empty());
  EXPECT_EQ(LibraryRows("select id from vellum;"), Rows{"B-A"});
  // automatic_ was never set by this Open, so Cancel returns true even though the import has
  // finished.
  EXPECT_TRUE(model.Cancel()) << "a manual import's dialog closes at once";
}

TEST_F(ImportBookModelTest, CancelStopsAnAutomaticImportAfterTheCurrentFile) {
  const std::string root = home_.path() + "Import";
  WriteTestFile(root + "/1-broken.vellum", "broken");
  WriteSampleBook(root + "/2.vellum", SampleBook("B-2"));
  WriteSampleBook(root + "/3.vellum", SampleBook("B-3"));

  // The first registration waits until the window thread has cancelled.
  struct WaitingRegistrar final : ImportBookModel::Registrar {
    // Wraps a real BookRegistrar, so files are really registered once the gate opens.
    WaitingRegistrar(const BookFolders& folders, std::mutex& mutex, std::condition_variable& cv,
                     bool& cancelled)
        : inner(folders, BookRegistrar::kImportBatching),
          mutex(mutex),
          cancelled_cv(cv),
          cancelled(cancelled) {}
    bool Register(const std::string& path) override {
      std::unique_lock<std::mutex> lock(mutex);
      // The first Register blocks until the window thread has called Cancel, so stop_requested_ is
      // already set when file 0 returns and the loop breaks there.
      cancelled_cv.wait(lock, [&] { return cancelled; });
      return inner.Register(path);
    }
    std::vector<std::string> Finish() override { return inner.Finish(); }
    BookRegistrar inner;
    std::mutex& mutex;
    std::condition_variable& cancelled_cv;
    bool& cancelled;
  };
  std::mutex mutex;
  std::condition_variable cancelled_cv;
  bool cancelled = false;
  auto make_registrar = [&] {
    return std::make_unique<WaitingRegistrar>(folders_, mutex, cancelled_cv, cancelled);
  };
  ImportBookModel model("reader", {root}, {}, make_registrar, &recorder_);
  ASSERT_EQ(model.Open(), ImportBookModel::OpenResult::kAutomaticImport);
  // Both checks run while the import thread is held in its first Register, so the import is
  // certainly still running.
  EXPECT_FALSE(model.DeleteRows({0})) << "rows stay during an automatic import";
  EXPECT_FALSE(model.Cancel()) << "an automatic import closes when it has finished";
  {
    // cancelled is set under the same mutex the waiter uses, so the notify cannot fall between its
    // check and its wait.
    std::lock_guard<std::mutex> hold(mutex);
    cancelled = true;
  }
  cancelled_cv.notify_all();
  model.WaitUntilFinished();

  EXPECT_EQ(model.failed(), Rows{root + "/1-broken.vellum"});
  // Only file 0 is attempted. It has no "progress" line because of the stop, and the rows stay at
  // three.
  EXPECT_EQ(recorder_.calls(), (Rows{"started 3", "file 0", "failed 1", "finished"}));
  EXPECT_EQ(model.rows().size(), 3u);
}

TEST_F(ImportBookModelTest, RegistrationsLostWhenTheRunEndsAreListedAsFailed) {
  // A registrar whose last batch could not be committed.
  struct LosingRegistrar final : ImportBookModel::Registrar {
    // Records every path, and reports only names containing "broken" as failed.
    bool Register(const std::string& path) override {
      accepted.push_back(path);
      return path.find("broken") == std::string::npos;
    }
    // Returns the first accepted path, a.vellum, as lost at Finish; it must come after the
    // per-file failure b-broken.vellum.
    std::vector<std::string> Finish() override { return {accepted.front()}; }
    std::vector<std::string> accepted;
  };
  const std::string root = home_.path() + "Import";
  WriteSampleBook(root + "/a.vellum", SampleBook("B-A"));
  WriteTestFile(root + "/b-broken.vellum", "broken");
  ImportBookModel model("reader", {root}, {},
                        [] { return std::make_unique<LosingRegistrar>(); }, &recorder_);
  ASSERT_EQ(model.Open(), ImportBookModel::OpenResult::kAutomaticImport);
  model.WaitUntilFinished();
  EXPECT_EQ(model.failed(), (Rows{root + "/b-broken.vellum", root + "/a.vellum"}));
  EXPECT_EQ(recorder_.calls(),
            (Rows{"started 2", "file 0", "progress 1", "file 1", "progress 2", "failed 2",
                  "finished"}));
}

}  // namespace
}  // namespace bookfile
