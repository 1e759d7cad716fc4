// SPDX-License-Identifier: MIT
// Builds a demo book's files from its story texts:
//
//   vellum-demo-book BOOK_FOLDER OUTPUT_FOLDER
//
// reads BOOK_FOLDER/story/en.txt and BOOK_FOLDER/story/zh-CN.txt (story_text.h),
// sets both in pages (page_typesetter.h) and writes into OUTPUT_FOLDER:
// Pages/en/001.swf ..., Pages/zh-CN/001.swf ... (page_movie.h), Reader.swf
// (reader_movie.h) and Contents.xml naming Reader.swf as the first content.
// vellum-pack then packs the folder with the book's description. Fails when
// a text cannot be read or set, or a character has no font.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "demo/builder/page_movie.h"
#include "demo/builder/page_typesetter.h"
#include "demo/builder/reader_movie.h"
#include "demo/builder/story_text.h"

namespace {

bool ReadText(const std::filesystem::path& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return static_cast<bool>(in) || in.eof();
}

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

// Sets one language's story and writes its page movies; the page count in
// `*pages`.
bool BuildLanguage(const std::filesystem::path& book, const std::filesystem::path& output,
                   const char* code, demo::BookLanguage language, int* pages) {
  const std::filesystem::path source = book / "story" / (std::string(code) + ".txt");
  std::string text, error;
  demo::Story story;
  if (!ReadText(source, &text) || text.empty()) {
    std::fprintf(stderr, "vellum-demo-book: cannot read %s\n", source.c_str());
    return false;
  }
  if (!demo::ParseStory(text, language == demo::BookLanguage::kEnglish, &story, &error)) {
    std::fprintf(stderr, "vellum-demo-book: %s: %s\n", source.c_str(), error.c_str());
    return false;
  }
  const demo::PageGeometry geometry;
  demo::TypesetBook set;
  if (!demo::TypesetStory(story, language, geometry, &set, &error)) {
    std::fprintf(stderr, "vellum-demo-book: %s: %s\n", source.c_str(), error.c_str());
    return false;
  }
  if (set.unknown_glyphs > 0) {
    std::fprintf(stderr, "vellum-demo-book: %s: %d characters have no font\n", source.c_str(),
                 set.unknown_glyphs);
    return false;
  }
  const std::filesystem::path folder = output / "Pages" / code;
  std::filesystem::create_directories(folder);
  size_t bytes = 0;
  for (size_t i = 0; i < set.pages.size(); ++i) {
    std::string movie;
    char name[32];
    std::snprintf(name, sizeof name, "%03zu.swf", i + 1);
    if (!demo::WritePageMovie(set.pages[i], geometry.density, &movie, &error) ||
        !WriteFile(folder / name, movie)) {
      std::fprintf(stderr, "vellum-demo-book: %s: page %zu: %s\n", source.c_str(), i + 1, error.c_str());
      return false;
    }
    bytes += movie.size();
  }
  *pages = static_cast<int>(set.pages.size());
  std::printf("%s: %d pages, about %d characters a line, %zu KiB\n", source.c_str(), *pages,
              set.characters_per_line, bytes / 1024);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vellum-demo-book BOOK_FOLDER OUTPUT_FOLDER\n");
    return 2;
  }
  const std::filesystem::path book = argv[1], output = argv[2];
  std::error_code ec;
  std::filesystem::remove_all(output / "Pages", ec);
  std::filesystem::create_directories(output, ec);
  demo::ReaderMovieSpec spec;
  if (!BuildLanguage(book, output, "en", demo::BookLanguage::kEnglish, &spec.english_pages) ||
      !BuildLanguage(book, output, "zh-CN", demo::BookLanguage::kChinese, &spec.chinese_pages)) {
    return 1;
  }
  std::string reader, error;
  if (!demo::WriteReaderMovie(spec, &reader, &error) || !WriteFile(output / "Reader.swf", reader) ||
      !WriteFile(output / "Contents.xml",
                 "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                 "<Contents>\n  <content name=\"Reader.swf\"/>\n</Contents>\n")) {
    std::fprintf(stderr, "vellum-demo-book: %s: the reader movie: %s\n", output.c_str(), error.c_str());
    return 1;
  }
  return 0;
}
