// SPDX-License-Identifier: MIT
#include "shelf/command_line.h"

#include <gtest/gtest.h>

namespace shelf {
namespace {

using Pieces = std::vector<std::string>;

TEST(CommandLineTest, TrimRemovesWhiteSpaceAtBothEndsOnly) {
  EXPECT_EQ(TrimWhiteSpace(" \t\r\n\v\f/autorun \t"), "/autorun");
  // Blanks inside the text are kept; only the ends are trimmed.
  EXPECT_EQ(TrimWhiteSpace("a  b"), "a  b");
  EXPECT_EQ(TrimWhiteSpace("   "), "");
}

// A leading or trailing quote yields an empty first or last piece, and two blanks in a row yield
// an empty piece between them.
TEST(CommandLineTest, SplitCutsAtQuotesWhenThereAreAnyElseAtBlanks) {
  struct Case {
    std::string text;
    Pieces pieces;
  } cases[] = {
      {"", {""}},
      {"/a/b", {"/a/b"}},
      {"/a/B /c/D", {"/a/B", "/c/D"}},
      {"/a  /b", {"/a", "", "/b"}},
      {"\"/My Books/x.vellum\"", {"", "/My Books/x.vellum", ""}},
      {"\"/a b\" /c \"/d\"", {"", "/a b", " /c ", "/d", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitPaths(c.text), c.pieces) << c.text;
}

// The "too early" cases have their closing quote or blank at position 1, under the threshold of 2,
// so the line comes back unchanged.
TEST(CommandLineTest, DropProgramPathKeepsEverythingAfterIt) {
  struct Case {
    std::string line, rest;
  } cases[] = {
      {"\"/opt/vellum/VelShelf\" /autorun", " /autorun"},
      {"\"/opt/vellum/VelShelf\"", ""},
      {"/opt/vellum/VelShelf exit", "exit"},
      {"/opt/vellum/VelShelf", "/opt/vellum/VelShelf"},  // no blank: nothing to drop
      {"\"\" exit", "\"\" exit"},                        // closing quote too early
      {"\"unterminated exit", "\"unterminated exit"},
      {"a exit", "a exit"},  // blank too early
      {"\"", "\""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DropProgramPath(c.line), c.rest) << c.line;
}

TEST(CommandLineTest, FormsAreRecognisedWithoutCaseAndPathsKeepTheirs) {
  ShelfCommandLine autorun("  /AutoRun \t");
  EXPECT_TRUE(autorun.IsAutorun());
  // The single-word forms compare the whole trimmed line, so a trailing word defeats them, whereas
  // FromReader and HasStoreAddress match anywhere in the line.
  EXPECT_FALSE(ShelfCommandLine("/autorun now").IsAutorun());
  EXPECT_TRUE(ShelfCommandLine("EXIT").IsExit());
  EXPECT_FALSE(ShelfCommandLine("exit now").IsExit());
  EXPECT_TRUE(ShelfCommandLine(" /OnlyRead").IsOnlyRead());
  EXPECT_TRUE(ShelfCommandLine("/Books/x.vellum /FrmReader").FromReader());

  ShelfCommandLine address("VELLUMS://Store/Get?ID=7");
  EXPECT_TRUE(address.HasStoreAddress());
  EXPECT_TRUE(address.BeginsWithStoreAddress());
  // lowered() lower-cases the query too, so values that must keep their case have to be read from
  // text().
  EXPECT_EQ(address.lowered(), "vellums://store/get?id=7");
  // The address must stand at position 0; "x " in front is enough to make this false.
  EXPECT_FALSE(ShelfCommandLine("x vellums://a").BeginsWithStoreAddress());

  ShelfCommandLine path(" /Home/Me/Books/Tale.VELLUM ");
  EXPECT_EQ(path.text(), "/Home/Me/Books/Tale.VELLUM");
  EXPECT_TRUE(ShelfCommandLine("").empty());
}

// JoinCommandLine quotes the argument that holds a blank and leaves "exit" bare, so dropping the
// quoted program returns the arguments with their leading blank.
TEST(CommandLineTest, ProcessCommandLineSplitsBackIntoProgramAndArguments) {
  std::string line = ProcessCommandLine("/opt/My Apps/VelShelf", {"/Books/A b.vellum", "exit"});
  EXPECT_EQ(line, "\"/opt/My Apps/VelShelf\" \"/Books/A b.vellum\" exit");
  EXPECT_EQ(DropProgramPath(line), " \"/Books/A b.vellum\" exit");
  // With no arguments there is no trailing blank, only the quoted path.
  EXPECT_EQ(ProcessCommandLine("/opt/VelShelf", {}), "\"/opt/VelShelf\"");
}

}  // namespace
}  // namespace shelf
