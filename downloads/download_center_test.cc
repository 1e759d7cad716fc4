// SPDX-License-Identifier: MIT
// The download list against the test store on 127.0.0.1.
#include "downloads/download_center.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <map>

#include "common/file_routines.h"
#include "common/xml_dom_document.h"
#include "downloads/book_transfer.h"
#include "downloads/download_list_file.h"
#include "downloads/testing/store_fixture.h"
#include "downloads/testing/test_books.h"
#include "platform/file_system.h"

namespace downloads {
namespace {

using std::chrono::milliseconds;
using platform::testing::WriteTestFile;

// Every attribute is kept as text, so the tests compare positions as strings like "0.30".
struct ListedFile {
  std::string name, size, date, pos, times, pause, error, wait;
};

// The <File> entries of a list text, by id.
std::map<std::string, ListedFile> Listed(const std::string& text) {
  std::map<std::string, ListedFile> out;
  common::XmlDomDocument doc;
  // Text that does not parse, or has no Root, gives an empty map.
  if (!doc.SetText(text) || !doc.NextElement("Root") || !doc.EnterElement()) return out;
  while (doc.NextElement("File")) {
    // Keyed by id, so of two entries with the same id only the last is kept.
    out[doc.Attribute("id")] = {doc.Attribute("name"),  doc.Attribute("size"),
                                doc.Attribute("date"),  doc.Attribute("pos"),
                                doc.Attribute("times"), doc.Attribute("pause"),
                                doc.Attribute("error"), doc.Attribute("wait")};
  }
  return out;
}

// A store answer holding `downloads`.
std::string StoreAnswerText(const std::string& downloads) {
  // A store answer built by hand, for answers the test store does not produce.
  return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Answer>" + downloads + "</Answer>";
}
// One <Download> of a store answer.
std::string AnswerBook(const std::string& id, const std::string& url,
                       const std::string& name = "N") {
  // Values go in unescaped, so callers pass already escaped markup where they need it.
  return "<Download><DownloadUrl>" + url + "</DownloadUrl><BookID>" + id +
         "</BookID><BookName>" + name + "</BookName></Download>";
}

// store_, folder_, id_, home_, StoreFile, WaitFor, LogHas and BookLog come from the fixture.
class DownloadCenterTest : public testing::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    // Shortened timings let passes, retries and time-outs happen within a test's waits.
    timing_.pass_interval = milliseconds(50);
    timing_.retry_interval = milliseconds(300);
    timing_.network_timeout = milliseconds(1000);
    common::CreateFolderTree(folder_);
    host_ = std::make_unique<testing::TestHost>(folder_, home_->path());
  }
  // Destroying the center stops its worker and transfers before the fixture is torn down.
  void TearDown() override { center_.reset(); }

  DownloadCenter& Start() {
    // The new center is built before the assignment destroys any earlier one, so the two exist
    // together for a moment.
    center_ = std::make_unique<DownloadCenter>(folder_, host_.get(), timing_);
    center_->LoadList();
    return *center_;
  }
  // A container named after the test (plus `suffix`) in the store.
  std::string AddBook(const std::string& id, size_t size = 300000) {
    // The returned container is what the finished book file must equal.
    std::string container = testing::MakeTestContainer(id, size);
    WriteTestFile(StoreFile(id), container);
    return container;
  }
  static std::string StoreAnswer(const std::string& ids, const std::string& uid = "U1") {
    // Asks the test store for its answer for these ids and this user; a failed request gives "",
    // which queues nothing.
    httplib::Client client("127.0.0.1", store_->port());
    auto res = client.Get(("/download?books=" + ids + "&uid=" + uid).c_str());
    return res ? res->body : "";
  }
  std::string BookFile(const std::string& id) {
    // "<missing>" stands for an absent book file, as in the other readers.
    return platform::ReadWholeFile(folder_ + "/BookFiles/" + id + ".Vellum").value_or("<missing>");
  }
  bool Exists(const std::string& path) {
    // Anything but a missing path counts, folders included.
    return platform::GetPathKind(path) != platform::PathKind::kMissing;
  }
  std::string ListFile() {
    return platform::ReadWholeFile(folder_ + "/" + kDownloadListFileName).value_or("<missing>");
  }
  std::map<std::string, ListedFile> Listed() { return downloads::Listed(center_->ListText()); }
  // Arrived means both that the book file exists and that the entry has left the list text.
  bool Arrived(const std::string& id) { return BookFile(id) != "<missing>" && Listed().count(id) == 0; }

  DownloadTiming timing_;
  std::unique_ptr<testing::TestHost> host_;
  std::unique_ptr<DownloadCenter> center_;
};

TEST_F(DownloadCenterTest, QueuesAStoreAnswerAndFinishesItsBooks) {
  std::string a = AddBook(id_ + "A"), b = AddBook(id_ + "B", 150000);
  DownloadCenter& center = Start();
  ASSERT_TRUE(center.QueueFromAnswer("U1", StoreAnswer(id_ + "A," + id_ + "B")));
  std::vector<std::string> names;
  // Both books count as added, and their names come back in answer order.
  EXPECT_EQ(center.TakeAddedNames(&names), 2u);
  EXPECT_EQ(names, (std::vector<std::string>{"Title " + id_ + "A", "Title " + id_ + "B"}));
  // QueueFromAnswer saves before it returns, so the file is readable right away.
  EXPECT_NE(ListFile().find("<BookID>" + id_ + "B</BookID>\r\n"), std::string::npos);

  ASSERT_TRUE(WaitFor([&] { return Arrived(id_ + "A") && Arrived(id_ + "B"); }));
  EXPECT_EQ(BookFile(id_ + "A"), a);
  EXPECT_EQ(BookFile(id_ + "B"), b);
  // Each arrived book is registered once with the host.
  EXPECT_EQ(host_->registered().size(), 2u);
  for (const std::string& id : {id_ + "A", id_ + "B"}) {
    EXPECT_FALSE(Exists(BookTransfer::PartialPath(folder_, id)));
    EXPECT_FALSE(Exists(BookTransfer::ProgressPath(folder_, id)));
  }
  // The saved list loses its entries once both have finished.
  ASSERT_TRUE(WaitFor([&] { return ListFile().find("<Download>") == std::string::npos; }));
  // Finished entries not yet taken make downloads True, and the list holds no File entries.
  EXPECT_NE(center.ListText().find("<Root downloads=\"True\"></Root>"), std::string::npos);

  std::string finished = center.TakeFinished();
  // The size and date come from the store's answer for the test container.
  EXPECT_NE(finished.find("<File name=\"Title " + id_ + "A\" id=\"" + id_ +
                          "A\" size=\"0.29 M\" date=\"2026-01-01\" pause=\"False\" "
                          "error=\"False\" />\r\n"),
            std::string::npos)
      << finished;
  // A second take finds nothing, since the first one cleared the finished list.
  EXPECT_EQ(center.TakeFinished(), "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Root></Root>\r\n");
  // After the take, a later pass rebuilds the text with downloads False.
  ASSERT_TRUE(WaitFor([&] { return center.ListText().find("downloads=\"False\"") != std::string::npos; }));
}

// What a store answer does to the list, without any transfer running.
TEST_F(DownloadCenterTest, StoreAnswerRules) {
  // With the host not running, ScheduleTransfers starts no transfer, so only the list itself is
  // checked.
  host_->set_running(false);
  DownloadCenter& center = Start();
  // An answer that does not parse gives false.
  EXPECT_FALSE(center.QueueFromAnswer("U1", "<Answer><Download>"));
  // A download without an address also gives false, yet its book still counts as added.
  EXPECT_FALSE(center.QueueFromAnswer("U1", StoreAnswerText("<Download><BookID>x</BookID></Download>")));

  // A second answer adds the user once and no second entry.
  ASSERT_TRUE(center.QueueFromAnswer("U1", StoreAnswerText(AnswerBook("q1", "http://h/q1"))));
  // SameBookId matches Q1 to q1, so U2 joins the existing entry.
  ASSERT_TRUE(center.QueueFromAnswer("U2", StoreAnswerText(AnswerBook("Q1", "http://h/q1"))));
  // U2 is already listed, so nothing changes.
  ASSERT_TRUE(center.QueueFromAnswer("U2", StoreAnswerText(AnswerBook("q1", "http://h/q1"))));
  auto items = ParseDownloadListFile(ListFile());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].users, (std::vector<std::string>{"U1", "U2"}));

  // Nothing from the store reaches outside the book folder or beyond http.
  ASSERT_TRUE(center.QueueFromAnswer(
      "U1", StoreAnswerText(AnswerBook("", "http://h/e") + AnswerBook("../evil", "http://h/e") + AnswerBook("a/b", "http://h/e") +
                   AnswerBook("local", "file:///etc/passwd") + AnswerBook("empty", ""))));
  // None of these five reaches the list: an empty id, two ids naming paths, a file address and an
  // empty address.
  EXPECT_EQ(ParseDownloadListFile(ListFile()).size(), 1u);

  // Markup in texts stays text, in the file and after reading it back.
  ASSERT_TRUE(center.QueueFromAnswer("u&1", StoreAnswerText(AnswerBook("e1", "http://h/e?a=1&amp;b=2",
                                                        "A &lt;b&gt; &amp; &quot;c&quot;"))));
  std::string file = ListFile();
  // Escaped text is stored escaped once more, so the file keeps it as text.
  EXPECT_NE(file.find("<BookName>A &lt;b&gt; &amp; &quot;c&quot;</BookName>\r\n"), std::string::npos);
  EXPECT_NE(file.find("<UID>u&amp;1</UID>\r\n"), std::string::npos);
  items = ParseDownloadListFile(file);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].name, "A <b> & \"c\"");
  EXPECT_EQ(items[1].address, "http://h/e?a=1&b=2");
  EXPECT_EQ(items[1].users, (std::vector<std::string>{"u&1"}));

  // A book already in the folder is registered again, finished once.
  WriteTestFile(folder_ + "/BookFiles/here.Vellum", testing::MakeTestContainer("here", 100));
  ASSERT_TRUE(center.QueueFromAnswer("U1", StoreAnswerText(AnswerBook("here", "http://h/here"))));
  ASSERT_TRUE(center.QueueFromAnswer("U2", StoreAnswerText(AnswerBook("here", "http://h/here"))));
  // One registration for each of the two answers naming the book.
  EXPECT_EQ(host_->registered().size(), 2u);
  std::string finished = center.TakeFinished();
  // The first and last matches coincide, so the book is finished only once.
  EXPECT_EQ(finished.find("id=\"here\""), finished.rfind("id=\"here\""));
  EXPECT_NE(finished.find("id=\"here\""), std::string::npos);

  std::vector<std::string> names;
  center.TakeAddedNames(&names);
  // Twelve: one without an address, three for q1, five rejected, one e1 and two for here; the
  // answer that does not parse adds none.
  EXPECT_EQ(names.size(), 12u);  // every book of every well-formed answer
}

TEST_F(DownloadCenterTest, AFailedSaveIsTriedAgainUntilItSucceeds) {
  host_->set_running(false);
  // A folder in the list file's place makes every write of it fail.
  const std::string list_path = folder_ + "/" + kDownloadListFileName;
  // A folder where the list file belongs makes every write fail.
  common::CreateFolderTree(list_path);
  DownloadCenter& center = Start();
  ASSERT_TRUE(center.QueueFromAnswer("U1", StoreAnswerText(AnswerBook("s1", "http://h/s1"))));
  EXPECT_FALSE(center.SaveList());
  // last_saved_ is not updated by a failed write, so the next call tries again instead of treating
  // the text as saved.
  EXPECT_FALSE(center.SaveList()) << "a failed save is not taken for done";

  // Once the folder can be written again, the worker saves by itself.
  ASSERT_TRUE(platform::RemoveEmptyFolder(list_path));
  // The worker saves by itself, as the failed save set list_changed_.
  ASSERT_TRUE(WaitFor([&] { return ListFile().find("<BookID>s1</BookID>") != std::string::npos; }));
  // Now the text matches the last save, so the call succeeds without writing.
  EXPECT_TRUE(center.SaveList());
}

TEST_F(DownloadCenterTest, AddedNamesAreBoundedButCountedWhileNobodyTakesThem) {
  host_->set_running(false);
  DownloadCenter& center = Start();
  const size_t books = DownloadCenter::kMaxAddedNames + 10;
  std::string downloads;
  // Empty ids and addresses: each book is counted and named but never queued.
  for (size_t i = 0; i < books; ++i) downloads += AnswerBook("", "", "N" + std::to_string(i));
  center.QueueFromAnswer("U1", StoreAnswerText(downloads));
  std::vector<std::string> names;
  // All 74 books are counted, though only the first 64 names are kept.
  EXPECT_EQ(center.TakeAddedNames(&names), books);
  ASSERT_EQ(names.size(), DownloadCenter::kMaxAddedNames);
  EXPECT_EQ(names.front(), "N0");
  // A second take appends nothing and counts zero.
  EXPECT_EQ(center.TakeAddedNames(&names), 0u);
  EXPECT_EQ(names.size(), DownloadCenter::kMaxAddedNames);
}

TEST_F(DownloadCenterTest, LoadsTheListFile) {
  host_->set_running(false);
  auto entry = [](const std::string& id, const std::string& position, const std::string& pause,
                  const std::string& error = "False") {
    return "<Download><DownloadUrl>http://h/" + id + "</DownloadUrl><BookID>" + id +
           "</BookID><BookName>n</BookName><PublishDate>d</PublishDate><FileSize>s</FileSize>"
           "<Position>" + position + "</Position><Pause>" + pause + "</Pause><Error>" + error +
           "</Error><UserList><UID>U1</UID><UID>U2</UID></UserList></Download>";
  };
  // p1, p2 and p3 should load; P3 repeats p3, ../p4 names a path and gone has already arrived.
  WriteTestFile(folder_ + "/" + kDownloadListFileName,
                "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Vellum>" + entry("p1", "1.5", "False") +
                    entry("p2", "-0.2", "TRUE") + entry("p3", "0.5", "False", "True") +
                    entry("P3", "0.7", "False") + entry("../p4", "0.1", "False") +
                    entry("gone", "0.9", "False") + "</Vellum>");
  WriteTestFile(folder_ + "/BookFiles/gone.Vellum", testing::MakeTestContainer("gone", 100));
  DownloadCenter& center = Start();
  ASSERT_TRUE(WaitFor([&] { return !Listed().empty(); }));
  auto listed = Listed();
  ASSERT_EQ(listed.size(), 3u);
  // A stored position of 1.5 is shown as 0.00, and so is -0.2 below.
  EXPECT_EQ(listed["p1"].pos, "0.00");
  EXPECT_EQ(listed["p2"].pos, "0.00");
  EXPECT_EQ(listed["p2"].pause, "True");
  EXPECT_EQ(listed["p2"].wait, "False");
  EXPECT_EQ(listed["p3"].pos, "0.50");
  // The stored error mark does not survive the load: p3 shows no error and waits.
  EXPECT_EQ(listed["p3"].error, "False");
  EXPECT_EQ(listed["p3"].wait, "True");
  // The arrived book is registered again (a crash may have cut that short).
  EXPECT_EQ(host_->registered(), std::vector<std::string>{folder_ + "/BookFiles/gone.Vellum"});
  // After Stop the saved list holds the same three entries.
  center.Stop();
  auto items = ParseDownloadListFile(ListFile());
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[2].users, (std::vector<std::string>{"U1", "U2"}));

  // A list file that does not parse gives an empty list on the next start.
  WriteTestFile(folder_ + "/" + kDownloadListFileName, "<Vellum><Download>");
  DownloadCenter& again = Start();
  // Waits for the first rebuilt text, which begins with "<Root downloads".
  ASSERT_TRUE(WaitFor([&] { return again.ListText().find("<Root downloads") != std::string::npos; }));
  EXPECT_TRUE(Listed().empty());
}

TEST_F(DownloadCenterTest, FiveRunAtOnceAndASixthWaits) {
  std::string ids;
  for (int i = 0; i < 6; ++i) {
    std::string id = id_ + std::to_string(i);
    AddBook(id, 200000);
    // Throttling keeps all six transfers running long enough to see the limit.
    ASSERT_TRUE(store_->SetFault(id, "throttle=20000"));
    ids += (i ? "," : "") + id;
  }
  DownloadCenter& center = Start();
  ASSERT_TRUE(center.QueueFromAnswer("U1", StoreAnswer(ids)));
  auto waiting = [&] {
    std::vector<std::string> out;
    for (const auto& [id, file] : Listed())
      if (file.wait == "True") out.push_back(id);
    return out;
  };
  ASSERT_TRUE(WaitFor([&] { return Listed().size() == 6 && waiting().size() == 1; }));
  // The sixth waits because ScheduleTransfers walks the queue in answer order and stops at five.
  EXPECT_EQ(waiting(), std::vector<std::string>{id_ + "5"});

  // Pausing a running one makes room for the sixth.
  ASSERT_TRUE(WaitFor([&] { return Listed()[id_ + "0"].pos != "0.00"; }));
  ASSERT_TRUE(center.SetPaused(id_ + "0", "U1", true));
  // A stopped transfer no longer counts as running, so the sixth starts.
  ASSERT_TRUE(WaitFor([&] { return waiting().empty(); }));
  auto listed = Listed();
  EXPECT_EQ(listed[id_ + "0"].pause, "True");
  EXPECT_EQ(listed[id_ + "0"].wait, "False");
  EXPECT_EQ(listed[id_ + "5"].pause, "False");
  EXPECT_TRUE(Exists(BookTransfer::PartialPath(folder_, id_ + "0")));

  // Resumed while five run, it waits for a place.
  ASSERT_TRUE(center.SetPaused(id_ + "0", "U1", false));
  // Resumed while five run, its stopped transfer is dropped and the entry waits for a place.
  ASSERT_TRUE(WaitFor([&] { return waiting() == std::vector<std::string>{id_ + "0"}; }));

  // Ids that match no entry give false.
  EXPECT_FALSE(center.RemoveDownloads("nothing,else", "U1"));
  // Removes running, paused and waiting entries alike, each with its files.
  ASSERT_TRUE(center.RemoveDownloads(ids, "U1"));
  ASSERT_TRUE(WaitFor([&] { return Listed().empty(); }));
  for (int i = 0; i < 6; ++i) {
    EXPECT_FALSE(Exists(BookTransfer::PartialPath(folder_, id_ + std::to_string(i)))) << i;
    EXPECT_FALSE(Exists(BookTransfer::ProgressPath(folder_, id_ + std::to_string(i)))) << i;
  }
  ASSERT_TRUE(WaitFor([&] { return ParseDownloadListFile(ListFile()).empty(); }));
}

TEST_F(DownloadCenterTest, APausedDownloadResumesWhereItStopped) {
  std::string book = AddBook(id_, 600000);
  ASSERT_TRUE(store_->SetFault(id_, "throttle=400000"));
  DownloadCenter& center = Start();
  ASSERT_TRUE(center.QueueFromAnswer("U1", StoreAnswer(id_)));
  // Two-decimal positions compare correctly as strings.
  ASSERT_TRUE(WaitFor([&] { return Listed()[id_].pos >= "0.30"; }));
  ASSERT_TRUE(center.SetPaused(id_, "U1", true));
  ASSERT_TRUE(WaitFor([&] { return Listed()[id_].pause == "True"; }));
  std::string paused_at = Listed()[id_].pos;
  std::this_thread::sleep_for(milliseconds(300));
  // A paused entry keeps its position.
  EXPECT_EQ(Listed()[id_].pos, paused_at);
  EXPECT_EQ(Listed()[id_].wait, "False");

  ASSERT_TRUE(center.SetPaused(id_, "U1", false));
  ASSERT_TRUE(WaitFor([&] { return Arrived(id_); }));
  EXPECT_EQ(BookFile(id_), book);
  // A 206 status from the store shows that the resume asked for a range.
  EXPECT_TRUE(LogHas(id_, "status=206"));
}

// The end of a run keeps the files and the list; the next run resumes.
TEST_F(DownloadCenterTest, TheNextRunResumes) {
  std::string book = AddBook(id_, 600000);
  ASSERT_TRUE(store_->SetFault(id_, "throttle=400000"));
  Start().QueueFromAnswer("U1", StoreAnswer(id_));
  ASSERT_TRUE(WaitFor([&] { return Listed()[id_].pos >= "0.30"; }));
  center_->Stop();
  // After Stop the list text is the empty list.
  EXPECT_EQ(center_->ListText(), "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<Root>\r\n</Root>\r\n");
  // After Stop, SetPaused gives false.
  EXPECT_FALSE(center_->SetPaused(id_, "U1", true));
  auto items = ParseDownloadListFile(ListFile());
  ASSERT_EQ(items.size(), 1u);
  // The saved position lets the next run resume.
  EXPECT_GE(items[0].position, 0.3f);
  EXPECT_TRUE(Exists(BookTransfer::ProgressPath(folder_, id_)));

  // With the throttle removed, the next run completes the book.
  ASSERT_TRUE(store_->SetFault(id_, ""));
  Start();
  ASSERT_TRUE(WaitFor([&] { return Arrived(id_); }));
  EXPECT_EQ(BookFile(id_), book);
  EXPECT_TRUE(LogHas(id_, "status=206"));
}

// A body that arrives damaged does not open as a container: it is neither
// moved into place nor registered, and the book is fetched again from zero.
TEST_F(DownloadCenterTest, AnUnusableContainerIsFetchedAgainFromZero) {
  std::string book = AddBook(id_);
  ASSERT_TRUE(store_->SetFault(id_, "corrupt&count=2"));  // the probe's answer counts
  DownloadCenter& center = Start();
  ASSERT_TRUE(center.QueueFromAnswer("U1", StoreAnswer(id_)));
  ASSERT_TRUE(WaitFor([&] { return Arrived(id_); }));
  EXPECT_EQ(BookFile(id_), book);
  // Two finish calls: the first container is rejected and the second is accepted.
  EXPECT_EQ(host_->finish_calls(), 2);
  // Only the usable copy is registered.
  EXPECT_EQ(host_->registered().size(), 1u);
  EXPECT_EQ(BookLog(id_).size(), 4u);
}

TEST_F(DownloadCenterTest, ABookThatKeepsArrivingUnusableIsMarkedInError) {
  std::string book = AddBook(id_, 50000);
  ASSERT_TRUE(store_->SetFault(id_, "corrupt"));
  DownloadCenter& center = Start();
  ASSERT_TRUE(center.QueueFromAnswer("U1", StoreAnswer(id_)));
  ASSERT_TRUE(WaitFor([&] { return Listed()[id_].error == "True"; }));
  // Exactly kMaxFinishFailures unusable arrivals, then no further attempt.
  EXPECT_EQ(host_->finish_calls(), DownloadCenter::kMaxFinishFailures);
  // An entry in error does not wait.
  EXPECT_EQ(Listed()[id_].wait, "False");
  EXPECT_EQ(BookFile(id_), "<missing>");
  // Each unusable copy's partial file is removed.
  EXPECT_FALSE(Exists(BookTransfer::PartialPath(folder_, id_)));
  EXPECT_TRUE(host_->registered().empty());

  ASSERT_TRUE(store_->SetFault(id_, ""));
  // After a resume the book is fetched again and arrives.
  ASSERT_TRUE(center.SetPaused(id_, "U1", false));  // a resume clears the mark
  ASSERT_TRUE(WaitFor([&] { return Arrived(id_); }));
  EXPECT_EQ(BookFile(id_), book);
}

TEST_F(DownloadCenterTest, AContainerNamingAnotherIdEndsUnderThatId) {
  // A container whose header names another id.
  std::string other = testing::MakeTestContainer(id_ + "Header", 1000);
  WriteTestFile(StoreFile(id_), other);
  DownloadCenter& center = Start();
  ASSERT_TRUE(center.QueueFromAnswer("U1", StoreAnswer(id_)));
  ASSERT_TRUE(WaitFor([&] { return BookFile(id_ + "Header") != "<missing>"; }));
  EXPECT_EQ(BookFile(id_ + "Header"), other);
  // Nothing is placed under the id the store answer gave.
  EXPECT_EQ(BookFile(id_), "<missing>");
}

}  // namespace
}  // namespace downloads
