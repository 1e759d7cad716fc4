// SPDX-License-Identifier: MIT
#include "shelf/store_address.h"

#include <gtest/gtest.h>

namespace shelf {
namespace {

// The second address and its "uid=x&" sit after the sign-in prefix, so they end up inside the
// sign-in address.
TEST(StoreAddressTest, ASignInAddressIsAllThatCounts) {
  StoreAddressRequest r =
      ParseStoreAddressLine("vellums://dologon/store.example:8700/login.aspx?uid=bob&key=1 "
                            "vellums://store.example/dl?uid=x&id=2");
  ASSERT_TRUE(r.sign_in_address);
  EXPECT_EQ(*r.sign_in_address,
            "http://store.example:8700/login.aspx?uid=bob&key=1 "
            "vellums://store.example/dl?uid=x&id=2");
  EXPECT_TRUE(r.download_addresses.empty());
  // The uid stays empty although the line holds "uid=bob&": the sign-in branch returns before the
  // uid search.
  EXPECT_EQ(r.uid, "");
}

TEST(StoreAddressTest, DownloadAddressesAndTheUserComeFromTheLine) {
  StoreAddressRequest r = ParseStoreAddressLine(
      "vellums://store.example/get.aspx?id=1&uid=bob&t=2,\"vellums://store.example/get.aspx?id=2\""
      "\tnoise\nvellums://other.example/x");
  EXPECT_FALSE(r.sign_in_address);
  // The uid comes from the first address's query, "uid=bob&t=2", and is not removed from that
  // address.
  EXPECT_EQ(r.uid, "bob");
  std::vector<std::string> expected = {"http://store.example/get.aspx?id=1&uid=bob&t=2",
                                       "http://store.example/get.aspx?id=2",
                                       "http://other.example/x"};
  EXPECT_EQ(r.download_addresses, expected);
}

TEST(StoreAddressTest, AUserNeedsAnAmpersandAfterIt) {
  // No '&' follows "uid=bob", so no uid.
  EXPECT_EQ(ParseStoreAddressLine("vellums://s/x?uid=bob").uid, "");
  // An '&' right after "uid=" gives an empty uid.
  EXPECT_EQ(ParseStoreAddressLine("vellums://s/x?uid=&a").uid, "");
  // Percent-escaped text is kept as written, not decoded.
  EXPECT_EQ(ParseStoreAddressLine("vellums://s/x?uid=%e4%b8%ad&a").uid, "%e4%b8%ad");
}

// Hosts must be equal after lower-casing: a longer host ending in the store's name, the name
// inside a path, and text before '@' all fail, as do the bad port, the other scheme and the blank,
// which the parser is expected to reject.
TEST(StoreAddressTest, OnlyTheConfiguredHostIsTrusted) {
  const std::string store = "http://Store.Example:8700/login";
  struct Case {
    std::string address;
    bool trusted;
  } cases[] = {
      {"http://store.example/x", true},
      {"http://STORE.example:9000/x?y", true},
      {"http://store.example.attacker.net/x", false},
      {"http://attacker.net/store.example", false},
      {"http://store.example@attacker.net/x", false},
      {"http://store.example:99999/x", false},
      {"ftp://store.example/x", false},
      {"http:// store.example/x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOnHostOf(c.address, store), c.trusted) << c.address;
  // An unparsable configured address matches nothing.
  EXPECT_FALSE(IsOnHostOf("http://store.example/x", "not an address"));
}

}  // namespace
}  // namespace shelf
