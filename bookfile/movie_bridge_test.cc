// SPDX-License-Identifier: MIT
#include "bookfile/movie_bridge.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tools/swf/action_writer.h"
#include "tools/swf/movie_writer.h"
#include "tools/swf/swf_bytes.h"

namespace bookfile {
namespace {

using tools::swf::ActionWriter;
using tools::swf::Color;
using tools::swf::FunctionHeader;
using tools::swf::MovieWriter;
using tools::swf::PushValue;
using tools::swf::Shape;
using tools::swf::SwfBytes;
using Compression = MovieWriter::Compression;

// A tag's code and its body bytes, without its header. The defaulted == lets whole tag lists be
// compared.
struct Tag {
  uint16_t code;
  std::string body;
  bool operator==(const Tag&) const = default;
};

// Loops from byte 3 down to byte 0, so byte 0 ends up lowest.
uint32_t Uint32At(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

// The tags of an uncompressed movie, End included.
std::vector<Tag> Tags(const std::string& movie) {
  // movie[8] is the first byte of the frame RECT, which follows the 8-byte file header.
  const size_t rect_bits = 5 + 4 * (static_cast<uint8_t>(movie[8]) >> 3);
  size_t at = 8 + (rect_bits + 7) / 8 + 4;
  std::vector<Tag> tags;
  // Unlike WalkTags this does not stop at End: it reads tags to the end of the bytes. The check
  // below then fails for any bytes left over.
  while (at + 2 <= movie.size()) {
    const uint16_t head = static_cast<uint8_t>(movie[at]) | static_cast<uint8_t>(movie[at + 1]) << 8;
    size_t length = head & 0x3f, header = 2;
    if (length == 0x3f) {
      length = Uint32At(movie, at + 2);
      header = 6;
    }
    tags.push_back({static_cast<uint16_t>(head >> 6), movie.substr(at + header, length)});
    at += header + length;
  }
  EXPECT_EQ(at, movie.size());
  return tags;
}

// A plain zlib stream at level 9, which is what the "CWS" form stores after its header.
std::string Deflated(const std::string& data) {
  uLongf length = compressBound(data.size());
  std::string out(length, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &length,
            reinterpret_cast<const Bytef*>(data.data()), data.size(), 9);
  out.resize(length);
  return out;
}

// The "CWS" form of an uncompressed movie.
std::string Zlibbed(const std::string& movie) {
  // The version byte and the length field are copied unchanged; the length stays the uncompressed
  // one, as the "CWS" form requires.
  return "CWS" + movie.substr(3, 5) + Deflated(movie.substr(8));
}

// An uncompressed movie with a shape placed in frame 1, frame actions and a
// second frame. `file_attributes` is FileAttributes' first byte.
std::string SampleMovie(uint8_t file_attributes = 0) {
  MovieWriter movie({.width = 320, .height = 240});
  const uint16_t box = movie.DefineShape(Shape::FilledRect({10, 50, 10, 40}, Color::Rgb(0x336699)));
  movie.root().Place({.depth = 1, .character = box, .name = "Box"});
  ActionWriter actions;
  actions.Push({"ready", 1}).SetVariable();
  movie.root().Actions(actions).ShowFrame().ShowFrame();
  std::string bytes, error;
  EXPECT_TRUE(movie.Finish(Compression::kNone, &bytes, &error)) << error;
  // FileAttributes is the first tag: its body follows the frame header and
  // the 2-byte tag header.
  const size_t rect_bits = 5 + 4 * (static_cast<uint8_t>(bytes[8]) >> 3);
  // Offset of FileAttributes' first body byte: the 8-byte file header, the RECT, 4 bytes of frame
  // rate and count, then the 2-byte tag header. Passing 0x08 sets the ActionScript 3 flag.
  bytes[8 + (rect_bits + 7) / 8 + 4 + 2] = static_cast<char>(file_attributes);
  return bytes;
}

std::string Bridge(const std::string& movie) {
  ServedMovie served;
  std::string error;
  EXPECT_TRUE(AddMovieBridge(movie, &served, &error)) << error;
  EXPECT_TRUE(served.bridged);
  return served.bytes;
}

TEST(MovieBridgeTest, GoesIntoTheFirstFrameAfterTheFileTags) {
  const std::string movie = SampleMovie();
  const std::string bridged = Bridge(movie);
  EXPECT_EQ(bridged.substr(0, 4), movie.substr(0, 4));  // "FWS", version 8
  // The rewritten length field matches the bridged file's real size.
  EXPECT_EQ(Uint32At(bridged, 4), bridged.size());

  std::vector<Tag> expected = Tags(movie);
  ASSERT_EQ(expected[0].code, 69);  // FileAttributes
  ASSERT_EQ(expected[1].code, 9);   // SetBackgroundColor
  // FileAttributes and SetBackgroundColor are both file tags, so the DoAction bridge is expected
  // at index 2, in front of the tag that places the shape.
  expected.insert(expected.begin() + 2, Tag{12, std::string(MovieBridgeActions())});
  EXPECT_EQ(Tags(bridged), expected);
  // The frame header is kept byte for byte.
  const size_t header_end = 8 + ((5 + 4 * (static_cast<uint8_t>(movie[8]) >> 3)) + 7) / 8 + 4;
  EXPECT_EQ(bridged.substr(8, header_end - 8), movie.substr(8, header_end - 8));
}

TEST(MovieBridgeTest, CompressedMoviesAreServedUncompressed) {
  MovieWriter movie({.width = 100, .height = 80});
  movie.root().Place({.depth = 1, .character = movie.DefineShape(
                                      Shape::FilledRect({0, 10, 0, 10}, Color::Rgb(0xff0000)))});
  movie.root().ShowFrame();
  std::string plain, zlib, lzma, error;
  ASSERT_TRUE(movie.Finish(Compression::kNone, &plain, &error)) << error;
  ASSERT_TRUE(movie.Finish(Compression::kZlib, &zlib, &error)) << error;
  ASSERT_TRUE(movie.Finish(Compression::kLzma, &lzma, &error)) << error;
  EXPECT_EQ(zlib.substr(0, 3), "CWS");
  EXPECT_EQ(lzma.substr(0, 3), "ZWS");
  const std::string expected = Bridge(plain);
  // All three forms must give the same bridged bytes, since the output is always "FWS".
  EXPECT_EQ(Bridge(zlib), expected);
  EXPECT_EQ(Bridge(lzma), expected);
}

TEST(MovieBridgeTest, PlacesOfTheBridge) {
  struct Case {
    const char* name;
    std::vector<Tag> tags;  // without End
    size_t bridge_at;       // index of the bridge among the bridged tags
  } cases[] = {
      {"no file tags (an old movie)", {{1, ""}}, 0},
      {"only End", {}, 0},
      {"metadata and script limits", {{69, std::string("\x10\0\0\0", 4)}, {77, "<rdf/>"}, {65, "abcd"}, {1, ""}}, 3},
      {"background after a first frame's definition", {{9, "abc"}, {2, "shape"}, {9, "def"}, {1, ""}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SwfBytes body;
    tools::swf::Rect::Sized(10, 10).Write(&body);
    // The frame rate 12.0 in 8.8 fixed point, then a frame count of 1.
    body.U16(12 << 8).U16(1);
    // Every tag uses the long header, however short, so the walk's 32-bit length path is used for
    // each.
    for (const Tag& t : c.tags) body.U16(t.code << 6 | 0x3f).U32(static_cast<uint32_t>(t.body.size())).Raw(t.body);
    body.U16(0);
    // Version 6; the length field counts the 8-byte header plus the body.
    const std::string movie = "FWS" + std::string(1, '\x06') + SwfBytes().U32(static_cast<uint32_t>(body.size() + 8)).Take() + body.bytes();
    std::vector<Tag> expected = Tags(movie);
    expected.insert(expected.begin() + static_cast<long>(c.bridge_at), Tag{12, std::string(MovieBridgeActions())});
    const std::string bridged = Bridge(movie);
    // The version byte of the input is kept.
    EXPECT_EQ(bridged[3], '\x06');
    EXPECT_EQ(Tags(bridged), expected);
  }
}

TEST(MovieBridgeTest, ActionScript3MoviesAreLeftAsTheyAre) {
  // Compressed and with the flag set, the movie comes back byte for byte, still in its "CWS" form.
  const std::string movie = Zlibbed(SampleMovie(0x08));
  ServedMovie served;
  std::string error;
  ASSERT_TRUE(AddMovieBridge(movie, &served, &error)) << error;
  EXPECT_FALSE(served.bridged);
  EXPECT_EQ(served.bytes, movie);
}

// Overwrites only the 32-bit length field at offset 4, leaving the rest as it is.
std::string WithLength(std::string movie, uint32_t length) {
  const std::string field = SwfBytes().U32(length).Take();
  return movie.replace(4, 4, field);
}

TEST(MovieBridgeTest, BrokenMoviesAreRefusedWithAReason) {
  const std::string plain = SampleMovie();
  const std::string body = plain.substr(8);
  const std::string zlib = Zlibbed(plain);
  MovieWriter writer({});
  writer.root().ShowFrame();
  std::string lzma, error;
  ASSERT_TRUE(writer.Finish(Compression::kLzma, &lzma, &error));

  // A zlib stream that inflates to far more than its header declares.
  const std::string bomb = "CWS\x08" + SwfBytes().U32(1024).Take() + Deflated(std::string(16 << 20, '\0'));
  // A tag whose length points past the end of the movie.
  std::string lying = plain;
  // Inserts a tag with code 2 and a declared length of 1000 in front of the final End tag, then
  // fixes the header length so that only the tag check can fail.
  lying.insert(lying.size() - 2, SwfBytes().U16(2 << 6 | 0x3f).U32(1000).Take());
  lying = WithLength(lying, static_cast<uint32_t>(lying.size()));
  std::string damaged_lzma = lzma;
  // Offset 12 follows the 8-byte header and the 4-byte compressed length field of the "ZWS" form.
  damaged_lzma[12] = '\xff';  // the LZMA properties byte

  struct Case {
    const char* name;
    std::string movie;
    const char* reason;
  } cases[] = {
      {"empty", "", "shorter than its 8-byte header"},
      {"not a movie", "GIF89a\x01\x02\x03\x04", "not a Flash movie"},
      {"length below the header", WithLength(plain, 4), "shorter than the header"},
      {"a declared length over the limit", WithLength(plain, kMaxMovieLength + 1), "64 MiB"},
      {"uncompressed, cut short", plain.substr(0, plain.size() - 5), "ends before the length"},
      {"zlib, cut short", zlib.substr(0, zlib.size() - 6), "ends before the length"},
      {"zlib, damaged", zlib.substr(0, 10) + std::string(40, '\x55'), "damaged"},
      {"zlib, longer than declared", "CWS\x08" + SwfBytes().U32(static_cast<uint32_t>(plain.size() - 4)).Take() + Deflated(body), "longer than"},
      {"zlib bomb", bomb, "longer than"},
      {"lzma, cut short", lzma.substr(0, lzma.size() / 2), "LZMA data ends before"},
      {"lzma header cut", lzma.substr(0, 14), "inside its LZMA header"},
      {"lzma properties not valid", damaged_lzma, "LZMA properties"},
      {"a tag running past the end", lying, "runs past the end"},
      {"a tag header cut", WithLength(plain.substr(0, plain.size() - 1), static_cast<uint32_t>(plain.size() - 1)), "inside a tag header"},
      {"no frame header", WithLength(plain.substr(0, 10), 10), "inside its frame header"},
  };
  // Each case must fail, and its reason must contain the expected words.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServedMovie served;
    std::string reason;
    EXPECT_FALSE(AddMovieBridge(c.movie, &served, &reason));
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
}

// The three signature bytes are all that is checked, in exact letter case, and nothing after them
// needs to be there.
TEST(MovieBridgeTest, IsMovieLooksAtTheSignature) {
  EXPECT_TRUE(IsMovie("FWS\x08"));
  EXPECT_TRUE(IsMovie("CWS"));
  EXPECT_TRUE(IsMovie("ZWS\x0d...."));
  EXPECT_FALSE(IsMovie("FW"));
  EXPECT_FALSE(IsMovie("fws\x08"));
  EXPECT_FALSE(IsMovie("<html>"));
}

// The hand-assembled bridge is what the toolkit's assembler writes for the
// same program.
TEST(MovieBridgeTest, BridgeBytesAreWhatTheAssemblerWrites) {
  auto add_callback = [](ActionWriter& a, const char* name) {
    a.Push({PushValue::Null(), name, 3, "flash"}).GetVariable();
    a.Push({"external"}).GetMember().Push({"ExternalInterface"}).GetMember();
    a.Push({"addCallback"}).CallMethod().Pop();
  };
  const uint16_t flags = FunctionHeader::kSuppressSuper | FunctionHeader::kSuppressArguments |
                         FunctionHeader::kSuppressThis;
  ActionWriter a(false);
  ActionWriter set(false);
  set.Push({PushValue::Register(1), PushValue::Register(2)}).ToString().SetVariable();
  a.DefineFunction2({"", {{1, "name"}, {2, "value"}}, 3, flags}, std::move(set));
  add_callback(a, "VellumSetVariable");

  ActionWriter go(false);
  // The label is bound after the second SetTarget2, so If jumps past the whole goto when the
  // target is not a movie clip.
  const auto skip = go.NewLabel();
  go.Push({PushValue::Register(1)}).GetVariable().TypeOf().Push({"movieclip"});
  go.StrictEquals().Not().If(skip);
  go.Push({PushValue::Register(1)}).SetTarget2().Push({PushValue::Register(2)}).Increment();
  go.GotoFrame2(false).Push({""}).SetTarget2();
  go.Bind(skip);
  a.DefineFunction2({"", {{1, "target"}, {2, "frame"}}, 3, flags}, std::move(go));
  add_callback(a, "VellumGotoFrame");

  std::string assembled, error;
  ASSERT_TRUE(a.Assemble(&assembled, &error)) << error;
  // The assembler's output must match the hand-written bytes exactly, the closing end-of-actions
  // byte included.
  EXPECT_EQ(assembled, MovieBridgeActions());
}

}  // namespace
}  // namespace bookfile
