// SPDX-License-Identifier: MIT
#include "cmdserver/served_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/testing/scoped_home.h"

namespace cmdserver {
namespace {

class ServedFileTest : public ::testing::Test {
 protected:
  // Lays out a served folder holding a page and a subfolder, a secret file beside it, and three
  // links inside it.
  void SetUp() override {
    // Paths are joined by plain concatenation and results compared as strings, so home_.path()
    // must end with a separator and already be canonical.
    root_ = home_.path() + "root";
    platform::testing::WriteTestFile(root_ + "/page.html", "page");
    platform::testing::WriteTestFile(root_ + "/sub/deep.txt", "deep");
    platform::testing::WriteTestFile(home_.path() + "secret.txt", "secret");
    // Test fixtures: links inside the served folder.
    ASSERT_EQ(symlink((home_.path() + "secret.txt").c_str(), (root_ + "/out").c_str()), 0);
    // A link to the folder's parent: "outdir/secret.txt" passes every name check, and only the
    // canonical-path comparison can refuse it.
    ASSERT_EQ(symlink(home_.path().c_str(), (root_ + "/outdir").c_str()), 0);
    // A relative link that stays inside the folder; it is accepted and resolves to the file it
    // points at.
    ASSERT_EQ(symlink("sub/deep.txt", (root_ + "/in").c_str()), 0);
  }

  platform::testing::ScopedHome home_;
  std::string root_;
};

TEST_F(ServedFileTest, NamesInsideTheFolderResolve) {
  EXPECT_EQ(ResolveServedFile(root_, "page.html").value_or(""), root_ + "/page.html");
  EXPECT_EQ(ResolveServedFile(root_, "sub/deep.txt").value_or(""), root_ + "/sub/deep.txt");
  // A folder given with a trailing separator plus a name with backslashes still yields the
  // single-separator path.
  EXPECT_EQ(ResolveServedFile(root_ + "/", "sub\\deep.txt").value_or(""),
            root_ + "/sub/deep.txt");
  // Dot and empty segments pass the name check and disappear in the canonical path.
  EXPECT_EQ(ResolveServedFile(root_, "./sub//deep.txt").value_or(""), root_ + "/sub/deep.txt");
  EXPECT_EQ(ResolveServedFile(root_, "in").value_or(""), root_ + "/sub/deep.txt");
}

TEST_F(ServedFileTest, EscapesAreRefused) {
  // Covers each refusal: "..", absolute and backslash-absolute names, drive prefixes with and
  // without a separator, links leaving the folder, the empty name and a name with nothing behind
  // it.
  for (const char* name : {"../secret.txt", "sub/../../secret.txt", "sub\\..\\..\\secret.txt",
                           "..", "/etc/passwd", "\\etc\\passwd", "C:/Windows/win.ini",
                           "c:secret.txt", "out", "outdir/secret.txt", "", "missing.txt"}) {
    EXPECT_FALSE(ResolveServedFile(root_, name).has_value()) << name;
  }
  // Eleven bytes with a NUL after an existing name: refused rather than cut down to "page.html".
  EXPECT_FALSE(ResolveServedFile(root_, std::string_view("page.html\0x", 11)).has_value());
}

TEST_F(ServedFileTest, OnlyThePagesAndTheMoviesBesideTheProgramsAreServed) {
  // The test's home serves as the install directory, so the fixture's "root" folder also sits
  // there and must be refused.
  const std::string install = home_.path();
  platform::testing::WriteTestFile(install + "ui/signin/signin.html", "sign in");
  // An upper-case extension: the movie ending matches in any case.
  platform::testing::WriteTestFile(install + "CONTROLER.SWF", "movie");
  platform::testing::WriteTestFile(install + "loading.swf", "movie");
  platform::testing::WriteTestFile(install + "VelReader", "program");
  platform::testing::WriteTestFile(install + "index.html", "page");
  // What an installation keeps beside its pages, and what a link would reach.
  for (const char* kept : {"Data/velshelf.sdb", "Data/Registry.machine",
                           "user/data/Vellum/Memberdata", "user/config/vellum/Registry.user",
                           "VellumFiles/BookFiles/b.Vellum", "UserData/cn/thumb/b.jpg"}) {
    platform::testing::WriteTestFile(install + kept, "private");
  }
  // A link inside the page folder that leads out of it into Data.
  ASSERT_EQ(symlink((install + "Data").c_str(), (install + "ui/data").c_str()), 0);
  // A movie name directly in the install directory that leads into Data; its canonical path lies
  // one level too deep.
  ASSERT_EQ(symlink((install + "Data/velshelf.sdb").c_str(), (install + "library.swf").c_str()),
            0);
  // Leads to a page that is served under its own name, yet through this name it is refused for not
  // lying directly in the install directory.
  ASSERT_EQ(symlink("ui/signin/signin.html", (install + "start.swf").c_str()), 0);

  const struct {
    const char* name;
    // An empty string marks a refused name, tested by its first character below.
    const char* file;  // below the install directory; "" when refused
  } cases[] = {
      {"ui/signin/signin.html", "ui/signin/signin.html"},
      {"ui\\signin\\signin.html", "ui/signin/signin.html"},
      {"CONTROLER.SWF", "CONTROLER.SWF"},
      {"loading.swf", "loading.swf"},
      {"VelReader", ""},    // the programs themselves, and other files beside them
      {"index.html", ""},
      {".swf", ""},
      {"Data/velshelf.sdb", ""},
      {"Data/Registry.machine", ""},
      {"user/data/Vellum/Memberdata", ""},
      {"user/config/vellum/Registry.user", ""},
      {"VellumFiles/BookFiles/b.Vellum", ""},
      {"UserData/cn/thumb/b.jpg", ""},
      {"ui/../Data/velshelf.sdb", ""},
      {"ui/data/velshelf.sdb", ""},
      {"./Data/velshelf.sdb", ""},
      {"library.swf", ""},  // a link out of the install directory's own files
      {"start.swf", ""},    // a link into a folder, even the pages'
      {"Data", ""},         // folders are not files
      {"ui/signin", ""},
      {"uifake/x", ""},
      {"ui", ""},
      {"root/page.html", ""},
      {"../secret.txt", ""},
      {"/etc/passwd", ""},
  };
  for (const auto& c : cases) {
    std::optional<std::string> file = ResolveProgramFile(install, c.name);
    if (*c.file) {
      EXPECT_EQ(file.value_or(""), install + c.file) << c.name;
    } else {
      EXPECT_FALSE(file.has_value()) << c.name << " gave " << file.value_or("");
    }
  }
}

}  // namespace
}  // namespace cmdserver
