// SPDX-License-Identifier: MIT
// Real VelReader processes in a throw-away home: "exit", a book from the
// command line with its files over HTTP (for the run's secret only), a book
// from the shelf, the hand-over to a running reader, the port search and
// starting the shelf.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "accounts/last_user_file.h"
#include "bookfile/testing/sample_book.h"
#include "cmdserver/access_key.h"
#include "common/codecs.h"
#include "common/http_fetch.h"
#include "common/instance_blocks.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/single_instance_block.h"
#include "platform/socket.h"
#include "platform/testing/scoped_home.h"
#include "reader/file_type_registration.h"

namespace reader {
namespace {

using platform::Process;
using platform::ProcessStream;
using platform::testing::WriteTestFile;

// Generous bounds: a start under the sanitizers takes a fraction of these.
constexpr int kStartMs = 20000;
constexpr int kEndMs = 20000;

class ReaderProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Below the system's ephemeral range (32768 and up), where any client
    // socket of a test running beside this one may take the port asserted.
    first_port_ = 4000 + getpid() % 700 * 8;
    // No store: nothing the reader does may depend on one being there.
    WriteTestFile(home_.path() + "Data/Profile.ini",
                  "[Common]\nstrServerUrl=http://127.0.0.1:9\n"
                  "strLoginUrl=http://127.0.0.1:9/login\n");
    book_ = home_.path() + "books/B-0001.vellum";
    bookfile::testing::WriteSampleBook(book_, bookfile::testing::SampleBook());
  }

  std::unique_ptr<Process> Start(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), VELLUM_READER_PROGRAM);
    platform::ProcessOptions options;
    options.capture_output = true;
    options.capture_errors = true;
    options.environment = {"LC_ALL=C", "VELLUM_READER_FIRST_PORT=" + std::to_string(first_port_)};
    std::string error;
    auto process = Process::Start(arguments, options, &error);
    EXPECT_TRUE(process) << error;
    return process;
  }
  // The server address and the book's first page the reader announces once
  // the book is open (its pages' addresses come between them).
  static std::pair<std::string, std::string> Announced(Process& reader) {
    std::optional<std::string> address = reader.ReadLine(ProcessStream::kOutput, kStartMs);
    std::optional<std::string> line = address;
    while (line && !line->starts_with("Book at ")) {
      line = reader.ReadLine(ProcessStream::kOutput, kStartMs);
    }
    if (!address || !line) {
      ADD_FAILURE() << "no announcement; errors: " << reader.ReadRest(ProcessStream::kErrors, 100);
      return {};
    }
    return {*address, line->substr(8)};
  }
  // `address` with the running reader's secret, from its key file.
  static std::string WithKey(const std::string& address) {
    std::string key =
        platform::ReadWholeFile(cmdserver::AccessKeyFilePath("VelReader")).value_or("");
    return address + (address.find('?') == std::string::npos ? "?" : "&") + "vkey=" + key;
  }
  static int ExitCode(Process& reader) {
    std::optional<platform::ProcessExit> exit = reader.Wait(kEndMs);
    if (!exit) {
      reader.Signal(platform::ProcessSignal::kKill);
      reader.Wait(kEndMs);
      ADD_FAILURE() << "the reader did not end";
      return -1;
    }
    return exit->signaled ? 128 + exit->code : exit->code;
  }
  static int Stop(Process& reader) {
    reader.Signal(platform::ProcessSignal::kTerminate);
    return ExitCode(reader);
  }
  std::string Address(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

  platform::testing::ScopedHome home_;
  int first_port_ = 0;
  std::string book_;
};

TEST_F(ReaderProcessTest, ExitInCapitalsEndsWithoutRegisteringAnything) {
  auto reader = Start({"EXIT"});
  EXPECT_EQ(ExitCode(*reader), 0);
  EXPECT_EQ(reader->ReadRest(ProcessStream::kOutput, 100), "");
  EXPECT_FALSE(platform::RegistryKeyExists(platform::RegistryHive::kLocalMachine,
                                           std::string(kClassesKey) + "\\.vellum"));
}

TEST_F(ReaderProcessTest, OpensABookFromTheCommandLineAndServesItsFiles) {
  ASSERT_TRUE(accounts::WriteLastUser("reader", "token", platform::UnixNow()));
  WriteTestFile(home_.path() + "ui/reader/reader.js", "// the book's page");
  auto reader = Start({book_});
  auto [address, page] = Announced(*reader);
  EXPECT_EQ(address, Address(first_port_));
  EXPECT_EQ(page, Address(first_port_) + "1/B-0001/Pages/p1.txt");
  EXPECT_EQ(common::HttpFetchText(WithKey(page)), "page one");
  EXPECT_EQ(common::HttpFetchText(WithKey(address + "1/B-0001/Contents.xml")),
            "<Contents><content name=\"Pages\\p1.txt\"/></Contents>");
  EXPECT_EQ(common::HttpFetchText(WithKey(address + "1/B-0001/Pages/Images/pic.bin")),
            std::string("\0\1\2\3", 4));
  // The key file is the user's alone; a plain client without the secret gets
  // nothing but the pages' own files.
  struct stat key_file {};
  ASSERT_EQ(stat(cmdserver::AccessKeyFilePath("VelReader").c_str(), &key_file), 0);
  EXPECT_EQ(key_file.st_mode & 0777, 0600u);
  for (const std::string& refused :
       {page, address + "?do=onGetProgress&bookid=B-0001", address + "?do=onTest",
        address + "?do=onOpenVellum&noEncode=1&path=" + common::UrlEncodeForm(book_),
        WithKey(page) + "x"}) {
    EXPECT_EQ(common::HttpFetch(refused).status, 403) << refused;
  }
  EXPECT_EQ(common::HttpFetch(address + "0/ui/reader/reader.js").status, 200);
  auto command = platform::ReadRegistryValue(platform::RegistryHive::kLocalMachine,
                                             std::string(kClassesKey) + "\\.vellum\\shell\\open\\command", "");
  ASSERT_TRUE(command);
  EXPECT_EQ(command->data, "\"" + std::string(VELLUM_READER_PROGRAM) + "\" %1");
  EXPECT_EQ(Stop(*reader), 0);
}

TEST_F(ReaderProcessTest, ABookFromTheShelfNeedsNoSignIn) {
  auto shelf = platform::SingleInstanceBlock::CreateOrOpen(common::kShelfBlockName);
  ASSERT_TRUE(shelf);
  shelf->set_token("shelf-token");
  auto reader = Start({"READER*" + book_});
  EXPECT_EQ(Announced(*reader).first, Address(first_port_));
  EXPECT_EQ(Stop(*reader), 0);
}

TEST_F(ReaderProcessTest, ALaterReaderHandsItsCommandLineOverAndRunsItsOwnBook) {
  bookfile::testing::WriteSampleBook(home_.path() + "books/B-0002.vellum",
                                     bookfile::testing::SampleBook("B-0002"));
  auto first = Start({"A*" + book_});
  EXPECT_EQ(Announced(*first).first, Address(first_port_));
  auto block = platform::SingleInstanceBlock::OpenExisting(common::kReaderBlockName, true);
  ASSERT_TRUE(block);
  uint32_t first_thread = block->thread_id();
  EXPECT_NE(first_thread, 0u);
  EXPECT_EQ(block->command_line(), "");

  std::string second_line = "B*" + home_.path() + "books/B-0002.vellum";
  auto second = Start({second_line});
  auto [address, page] = Announced(*second);
  // Its own server on the next port, its own book.
  EXPECT_EQ(address, Address(first_port_ + 2));
  EXPECT_EQ(page, Address(first_port_ + 2) + "1/B-0002/Pages/p1.txt");
  EXPECT_EQ(block->command_line(), second_line);
  EXPECT_NE(block->thread_id(), first_thread);
  EXPECT_EQ(Stop(*second), 0);
  EXPECT_EQ(Stop(*first), 0);
}

TEST_F(ReaderProcessTest, TheServerTakesTheFirstFreePortInStepsOfTwo) {
  std::vector<platform::Socket> held;
  for (int port : {first_port_, first_port_ + 2}) {
    int error = 0;
    platform::Socket s = platform::Socket::CreateTcp(&error);
    ASSERT_EQ(s.Bind({platform::kLoopbackAddress, static_cast<uint16_t>(port)}), 0);
    ASSERT_EQ(s.Listen(), 0);
    held.push_back(std::move(s));
  }
  auto reader = Start({"A*" + book_});
  EXPECT_EQ(Announced(*reader).first, Address(first_port_ + 4));
  EXPECT_EQ(Stop(*reader), 0);
}

TEST_F(ReaderProcessTest, WithoutABookTheShelfStartsOrIsOffered) {
  auto reader = Start({});
  EXPECT_EQ(ExitCode(*reader), 0);
  EXPECT_NE(reader->ReadRest(ProcessStream::kErrors, 100).find("Attention"), std::string::npos);

  std::string marker = home_.path() + "shelf-started";
  WriteTestFile(home_.path() + "VelShelf", "#!/bin/sh\necho \"$@\" > '" + marker + "'\n");
  ASSERT_EQ(chmod((home_.path() + "VelShelf").c_str(), 0755), 0);
  reader = Start({});
  EXPECT_EQ(ExitCode(*reader), 0);
  for (int i = 0; i < 200 && platform::GetPathKind(marker) == platform::PathKind::kMissing; ++i)
    usleep(10000);
  EXPECT_EQ(platform::ReadWholeFile(marker), "\n");
}

}  // namespace
}  // namespace reader
