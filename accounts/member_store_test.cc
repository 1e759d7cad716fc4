// SPDX-License-Identifier: MIT
#include "accounts/member_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "accounts/password_verifier.h"
#include "common/app_paths.h"
#include "common/codecs.h"
#include "common/settings.h"
#include "common/xml_dom_document.h"
#include "platform/file_system.h"
#include "platform/testing/scoped_home.h"

namespace accounts {
namespace {

// Each test makes verifiers with 1000 iterations so that MakePasswordVerifier stays quick, and
// TearDown restores the default.
class MemberStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { TEST_SetVerifierIterations(1000); }
  void TearDown() override { TEST_SetVerifierIterations(0); }

  // Writes a member file holding `members` (Member elements' inner XML).
  void WriteMembers(const std::vector<std::string>& members) {
    // Builds the plain XML that the store itself writes, then scrambles it with the same key that
    // FileText uses to read it back.
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?><MemberList>";
    for (const std::string& m : members) text += "<Member>" + m + "</Member>";
    text += "</MemberList>";
    platform::testing::WriteTestFile(MemberFilePath(),
                                     common::ScrambleText(text, common::ScrambleKey()));
  }
  std::string FileText() {
    auto bytes = platform::ReadWholeFile(MemberFilePath());
    // A missing file reads as an empty string, so the text checks fail instead of dereferencing
    // nothing.
    return bytes ? common::UnscrambleText(*bytes, common::ScrambleKey()) : std::string();
  }
  // Builds the children UID, NID ("n" + uid), Key, Token ("t" + uid), LastLogin and AutoLevel;
  // every other field is left out, so it reads as zero or empty.
  static std::string Member(const std::string& uid, int last_login, int level,
                            const std::string& key = "") {
    return "<UID>" + uid + "</UID><NID>n" + uid + "</NID><Key>" + key + "</Key><Token>t" + uid +
           "</Token><LastLogin>" + std::to_string(last_login) + "</LastLogin><AutoLevel>" +
           std::to_string(level) + "</AutoLevel>";
  }

  // The tests expect no member file at the start, as the first case of EmptyMissingAndDamagedFiles
  // checks; they rely on this home for that.
  platform::testing::ScopedHome home_;
};

// A member with every field set: the NID holds <, > and & to check XML escaping, and
// remain_credits is negative to check that the sign survives.
MemberRecord Record(const std::string& uid, const std::string& password) {
  MemberRecord r = MemberRecord::New(1700000000);
  r.uid = uid;
  r.nid = "Name <" + uid + "> & co";
  r.password_verifier = MakePasswordVerifier(password);
  r.token = "tok-" + uid;
  r.total_points = 10;
  r.remain_credits = -3;
  r.book_count = 4;
  r.hires = "h";
  r.email = uid + "@example.org";
  r.my_image = "Image2.gif";
  r.auto_level = 3;
  return r;
}

TEST_F(MemberStoreTest, RoundTripThroughThePrivateFile) {
  {
    MemberStore store;
    store.Load();
    EXPECT_FALSE(store.LatestMember());
    ASSERT_TRUE(store.AddMember(Record("alice", "pw-a")));
    ASSERT_TRUE(store.AddMember(Record("bob", "pw-b")));
  }
  struct stat st{};
  ASSERT_EQ(stat(MemberFilePath().c_str(), &st), 0);
  // The file must be owner read/write only, and the folder owner-only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(common::UserDataFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::string text = FileText();
  EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"utf-8\"?><MemberList><Member>"
                               "<UID>alice</UID><NID>Name &lt;alice&gt; &amp; co</NID><Key>"))
      << text;
  // The plain password must appear nowhere in the file.
  EXPECT_EQ(text.find("pw-a"), std::string::npos);

  MemberStore store;
  store.Load();
  // "BOB" finds "bob" because FindMember ignores case.
  auto bob = store.FindMember("BOB");
  ASSERT_TRUE(bob);
  MemberRecord want = Record("bob", "x");
  EXPECT_EQ(bob->uid, "bob");
  EXPECT_EQ(bob->nid, want.nid);
  EXPECT_TRUE(CheckPassword("pw-b", bob->password_verifier));
  EXPECT_EQ(bob->token, want.token);
  EXPECT_EQ(bob->last_login, want.last_login);
  EXPECT_EQ(bob->auto_level, 3);
  EXPECT_EQ(bob->total_points, 10);
  EXPECT_EQ(bob->remain_credits, -3);
  EXPECT_EQ(bob->book_count, 4);
  EXPECT_EQ(bob->hires, "h");
  EXPECT_EQ(bob->email, "bob@example.org");
  EXPECT_EQ(bob->my_image, "Image2.gif");
  // Load keeps only the verifier, so no plain password comes back.
  EXPECT_TRUE(bob->password.empty());
}

TEST_F(MemberStoreTest, UpdateRewritesOnlyTheAccountFields) {
  MemberStore store;
  store.Load();
  store.AddMember(Record("alice", "pw"));
  // The upper-case UID still matches "alice"; the new NID and Hires must not reach the file.
  MemberRecord changed = Record("ALICE", "new-pw");
  changed.nid = "Other";
  changed.hires = "other";
  changed.token = "tok2";
  changed.total_points = 99;
  changed.auto_level = 1;
  ASSERT_TRUE(store.UpdateMember(changed));
  // No member "nobody" is in the file, so the update returns false.
  EXPECT_FALSE(store.UpdateMember(Record("nobody", "pw")));

  // A fresh store reads from the file, not from the first store's list.
  MemberStore again;
  again.Load();
  auto alice = again.FindMember("alice");
  ASSERT_TRUE(alice);
  EXPECT_EQ(alice->uid, "alice");          // kept
  EXPECT_EQ(alice->nid, Record("alice", "").nid);  // kept
  EXPECT_EQ(alice->hires, "h");            // kept
  EXPECT_EQ(alice->token, "tok2");
  EXPECT_EQ(alice->total_points, 99);
  EXPECT_EQ(alice->auto_level, 1);
  EXPECT_TRUE(CheckPassword("new-pw", alice->password_verifier));
}

TEST_F(MemberStoreTest, LoadingRules) {
  // Trace: "" is skipped; "Second" gets AutoLevel 9 clamped to 7; "SECOND" with LastLogin 999 is
  // dropped as a duplicate, so the latest member is "Second" at 300, not 999; "bare" has no other
  // fields.
  WriteMembers({
      Member("first", 100, 1),
      Member("", 900, 7),            // no UID: skipped
      Member("Second", 300, 9),      // AutoLevel out of range: 7
      Member("SECOND", 999, 3),      // same uid, other case: the first one stays
      "<UID>bare</UID>",             // nothing else: zeros, AutoLevel 0
  });
  MemberStore store;
  store.Load();
  auto second = store.FindMember("second");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->uid, "Second");
  EXPECT_EQ(second->auto_level, 7);
  EXPECT_EQ(second->last_login, 300);
  auto bare = store.FindMember("bare");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->auto_level, 0);
  EXPECT_EQ(bare->last_login, 0);
  EXPECT_EQ(bare->token, "");
  EXPECT_FALSE(store.FindMember(""));
  ASSERT_TRUE(store.LatestMember());
  // Second (300) beats first (100), and its level 7 is above 1, so it also becomes the current
  // member.
  EXPECT_EQ(store.LatestMember()->uid, "Second");
  EXPECT_TRUE(store.HasAutoSignInCandidate());
  EXPECT_EQ(store.CurrentMember()->uid, "Second");
}

TEST_F(MemberStoreTest, OnlyLevelsAboveOneSignInAutomatically) {
  for (int level : {0, 1, 2, 3, 7}) {
    // "old" has level 7 but an earlier LastLogin, so only the latest member's level decides.
    WriteMembers({Member("old", 100, 7), Member("latest", 200, level)});
    MemberStore store;
    store.Load();
    EXPECT_EQ(store.HasAutoSignInCandidate(), level > 1) << level;
    EXPECT_EQ(store.CurrentMember().has_value(), level > 1) << level;
  }
}

TEST_F(MemberStoreTest, EmptyMissingAndDamagedFiles) {
  {
    MemberStore store;
    // Load on a missing file must not create one.
    store.Load();  // no file
    EXPECT_FALSE(store.HasAutoSignInCandidate());
    EXPECT_FALSE(platform::GetPathKind(MemberFilePath()) == platform::PathKind::kFile);
  }
  // An empty file, text that does not unscramble, and a scrambled document without MemberList each
  // count as damaged.
  for (std::string damaged : {std::string(""), std::string("not scrambled at all"),
                              common::ScrambleText("<Other/>", common::ScrambleKey())}) {
    platform::testing::WriteTestFile(MemberFilePath(), damaged);
    MemberStore store;
    store.Load();
    EXPECT_FALSE(store.LatestMember());
    // Load deletes the damaged file rather than truncating it.
    EXPECT_EQ(platform::GetPathKind(MemberFilePath()), platform::PathKind::kMissing);
    // Adding a member after such a Load writes a new file that holds the member.
    ASSERT_TRUE(store.AddMember(Record("carol", "pw")));
    EXPECT_TRUE(FileText().find("<UID>carol</UID>") != std::string::npos);
    // The file is removed so that the next case starts from its own damaged file.
    platform::RemoveFile(MemberFilePath());
  }
}

TEST_F(MemberStoreTest, PasswordsOfEarlierVersionsBecomeVerifiers) {
  // Keys as earlier versions wrote them: "secret" and "p@ss word", and one
  // of 512 characters.
  WriteMembers({Member("old", 100, 3, "D64C6E"), Member("spaced", 50, 3, "AoDD H@C5"),
                Member("long", 10, 3, std::string(512, 'a'))});
  MemberStore store;
  store.Load();
  EXPECT_TRUE(CheckPassword("secret", store.FindMember("old")->password_verifier));
  EXPECT_TRUE(CheckPassword("p@ss word", store.FindMember("spaced")->password_verifier));
  EXPECT_EQ(store.FindMember("long")->password_verifier, "");
  std::string text = FileText();
  // Load rewrites the file after upgrading, so the old key text is gone and a verifier prefix is
  // present.
  EXPECT_EQ(text.find("D64C6E"), std::string::npos) << "the old key stays on disk";
  EXPECT_NE(text.find("$pbkdf2-sha256$"), std::string::npos);
}

TEST_F(MemberStoreTest, ReadMemberForUserTakesTheLastMatch) {
  // Two members match "dan" without regard to case; the second has a 600-byte NID and no Hires.
  WriteMembers({Member("dan", 1, 3) + "<TotalPoints>5</TotalPoints>",
                "<UID>DAN</UID><NID>" + std::string(600, 'x') +
                    "</NID><Key>D64C6E</Key><Token>tDAN</Token><TotalPoints>6</TotalPoints>"});
  auto dan = ReadMemberForUser("dan");
  ASSERT_TRUE(dan);
  // The 6 points come from the later member, which shows that the last match is taken.
  EXPECT_EQ(dan->total_points, 6);
  EXPECT_EQ(dan->token, "tDAN");
  // 600 bytes is over the 512-byte limit, so the NID reads as "--".
  EXPECT_EQ(dan->nid, "--");
  EXPECT_EQ(dan->hires, "");
  EXPECT_EQ(dan->password, "secret");  // an earlier version's key, read as it was
  EXPECT_FALSE(ReadMemberForUser("eve"));

  // Garbage cannot unscramble to a member list, so the file is emptied rather than deleted, which
  // the FileSize of 0 confirms.
  platform::testing::WriteTestFile(MemberFilePath(), "garbage");
  EXPECT_FALSE(ReadMemberForUser("dan"));
  EXPECT_EQ(platform::FileSize(MemberFilePath()), 0u);
}

TEST_F(MemberStoreTest, UpdateAfterRefresh) {
  MemberStore store;
  store.Load();
  store.AddMember(Record("fay", "pw"));
  store.AddMember(Record("gus", "pw"));

  // A successful refresh stores the new token, points and balance and keeps the verifier.
  ASSERT_TRUE(UpdateAfterRefresh("fay", true, "fresh", "77", "12", 1800000000));
  auto fay = ReadMemberForUser("fay");
  EXPECT_EQ(fay->token, "fresh");
  EXPECT_EQ(fay->total_points, 77);
  EXPECT_EQ(fay->remain_credits, 12);
  EXPECT_EQ(fay->last_login, 1800000000);
  EXPECT_FALSE(fay->password_verifier.empty());

  // A failed refresh clears gus's key and token and switches off automatic sign-in, while fay's
  // earlier update stays.
  ASSERT_TRUE(UpdateAfterRefresh("gus", false, "", "", "", 1800000001));
  MemberStore again;
  again.Load();
  auto gus = again.FindMember("gus");
  EXPECT_EQ(gus->password_verifier, "");
  EXPECT_EQ(gus->token, "");
  EXPECT_EQ(gus->auto_level, 0);
  EXPECT_EQ(again.FindMember("fay")->token, "fresh");

  // The first Member has no UID, so the whole file is emptied before fay is reached and the call
  // returns false.
  WriteMembers({"<NID>no uid</NID>", Member("fay", 1, 3)});
  EXPECT_FALSE(UpdateAfterRefresh("fay", true, "t", "1", "1", 1));
  EXPECT_EQ(platform::FileSize(MemberFilePath()), 0u);
}

}  // namespace
}  // namespace accounts
