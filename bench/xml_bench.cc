// SPDX-License-Identifier: MIT
// XmlTextDocument against pugixml, measured in the same run.
//
// Workloads (choose with --benchmark_filter=<regex>; the ratio table lists
// only the pairs that ran):
//   Parse/<doc>/Text, Parse/<doc>/Pugixml       parse a text; <doc> is
//       "Listing10MB" (a generated library answer of about 10 MB) or
//       "ShelfPage2KB" (one page of the shelf, about 2 KB)
//   ParseRead/Listing10MB/{Text,Pugixml}         parse, then read every
//       book's id attribute and title
//   Build/<n>/{Text,Pugixml}                     build an answer of n
//       elements (1,000, 10,000 and 100,000) with AddElement/SetAttribute,
//       or as a pugixml tree that is then serialised
// Ratios are median CPU time of XmlTextDocument over pugixml (below 1: faster), and
// CPU time per element of the larger builds over the 10,000-element build
// (near 1: linear).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "common/xml_text_document.h"

namespace {

using common::XmlTextDocument;

// One bookinfo record in the listing layout, with a few entities and
// multi-byte characters as real answers have them.
void AppendBookInfo(int i, std::string* out) {
  // Each record grows slightly with the number of digits in `i`, so Listing cannot know the record
  // count in advance and stops by size instead.
  std::string n = std::to_string(i);
  *out += "<bookinfo id=\"B" + n + "0000000000000000000000000\" language=\"cn\">\r\n";
  *out += "<seriestitle>Series " + n + " \xE4\xB8\xAD\xE6\x96\x87</seriestitle>\r\n";
  *out += "<title>Title &amp; subtitle of book " + n + "</title>\r\n";
  *out += "<volume>" + std::to_string(i % 12) + "</volume>\r\n";
  *out += "<country>CN</country>\r\n";
  *out += "<author>Author " + n + "</author>\r\n";
  *out += "<issuer>Issuer &lt;press&gt;</issuer>\r\n";
  *out += "<translator></translator>\r\n";
  *out += "<copyright>(c) 2008</copyright>\r\n";
  *out += "<description>A description of the book, long enough to look like one: " + n +
          " \xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87 and some more words.</description>\r\n";
  *out += "<keywords>k1,k2,k3</keywords>\r\n";
  *out += "</bookinfo>\r\n";
}

// Whole records are appended until the text reaches `min_size`, so the result can exceed it by up
// to one record plus the closing tags. The searchinfo count attribute stays at 100000 whatever
// number of records is written.
std::string Listing(size_t min_size) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<root>\r\n"
      "<searchinfo count=\"100000\" pagecount=\"1\" page=\"1\"/>\r\n<BookList>\r\n";
  for (int i = 0; text.size() < min_size; ++i) AppendBookInfo(i, &text);
  text += "</BookList>\r\n</root>\r\n";
  return text;
}

// Both texts are function-local statics built on first use, so generating them never falls inside
// a timed loop. A `which` of 0 gives the listing, which is at least 10 << 20 = 10,485,760 bytes.
// Any other value gives the page, which is at least 1800 bytes.
const std::string& Document(int which) {
  static const std::string listing = Listing(10 << 20);
  static const std::string page = Listing(1800);
  return which == 0 ? listing : page;
}

// Indexed by the same `which` that Document takes; main builds benchmark names from it.
constexpr const char* kDocumentNames[] = {"Listing10MB", "ShelfPage2KB"};

// A fresh document is built in each iteration, so construction and destruction are timed along
// with the parse. SetText's result goes to DoNotOptimize so the call cannot be dropped.
void ParseText(benchmark::State& state, int which) {
  const std::string& text = Document(which);
  for (auto _ : state) {
    XmlTextDocument doc;
    benchmark::DoNotOptimize(doc.SetText(text));
  }
  // Bytes are iterations times text size. For example, 50 iterations of the listing report at
  // least 524,288,000 bytes, which the library turns into throughput.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void ParsePugixml(benchmark::State& state, int which) {
  const std::string& text = Document(which);
  for (auto _ : state) {
    pugi::xml_document doc;
    // parse_default with an explicit UTF-8 encoding parses the same bytes as ParseText, without
    // any encoding detection.
    benchmark::DoNotOptimize(
        doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Walks down to root, then BookList, then each bookinfo in turn. It adds the length of the id
// attribute and of the title's data to `total`, which DoNotOptimize keeps live so the reads cannot
// be removed.
void ParseReadText(benchmark::State& state) {
  const std::string& text = Document(0);
  for (auto _ : state) {
    XmlTextDocument doc;
    doc.SetText(text);
    size_t total = 0;
    doc.NextElement("root");
    doc.EnterElement();
    doc.NextElement("BookList");
    doc.EnterElement();
    while (doc.NextElement("bookinfo")) {
      total += doc.Attribute("id").size();
      if (doc.NextChildElement("title")) total += doc.ChildData().size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void ParseReadPugixml(benchmark::State& state) {
  const std::string& text = Document(0);
  for (auto _ : state) {
    pugi::xml_document doc;
    doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    size_t total = 0;
    // This is the same walk through pugixml's tree. Each value is copied into a std::string to
    // take its length, so that cost is part of the timing.
    for (pugi::xml_node book : doc.child("root").child("BookList").children("bookinfo")) {
      total += std::string(book.attribute("id").value()).size();
      total += std::string(book.child("title").text().get()).size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Ten fields; together with bookinfo itself they make the 11 elements of a full record.
constexpr const char* kFields[] = {"seriestitle", "title",      "volume",    "country",
                                   "author",      "issuer",     "translator", "copyright",
                                   "description", "keywords"};

// The listing layout: root, searchinfo and BookList, then bookinfo records
// of 11 elements each until `elements` are written.
void BuildText(benchmark::State& state, int64_t elements) {
  for (auto _ : state) {
    XmlTextDocument doc;
    // Starts from a text that holds only the XML declaration, the same first line the parsed
    // listing has.
    doc.SetText("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n");
    doc.AddElement("root");
    doc.EnterElement();
    doc.AddElement("searchinfo");
    doc.SetAttribute("count", elements);
    doc.SetAttribute("pagecount", 1);
    doc.SetAttribute("page", 1);
    doc.AddElement("BookList");
    doc.EnterElement();
    // `written` starts at 3, for root, searchinfo and BookList. Each record counts its bookinfo
    // and then one per field, stopping as soon as `elements` is reached, so the last record may be
    // cut short. For 1000: 3 + 90 × 11 = 993, then bookinfo makes 994, and six fields bring the
    // total to exactly 1000.
    for (int64_t written = 3, i = 0; written < elements; ++i) {
      doc.AddElement("bookinfo");
      doc.SetAttribute("id", "B0000000000000000000000000000" + std::to_string(i));
      doc.SetAttribute("language", "cn");
      doc.EnterElement();
      ++written;
      for (const char* field : kFields) {
        if (written++ >= elements) break;
        doc.AddElement(field, "Text of the field & more");
      }
      // Steps back out to BookList, so the next bookinfo is added as a sibling rather than a
      // child.
      doc.LeaveElement();
    }
    benchmark::DoNotOptimize(doc.Text());
  }
  // Items are elements per iteration, so per-item times can be compared across the three sizes.
  state.SetItemsProcessed(state.iterations() * elements);
}

// Collects pugixml's serialised output in memory, so the timing includes no file I/O.
class StringWriter : public pugi::xml_writer {
 public:
  void write(const void* data, size_t size) override {
    out.append(static_cast<const char*>(data), size);
  }
  std::string out;
};

// Uses the same counting, names and texts as BuildText, so both sides produce the same elements.
// Serialisation to a string is inside the timed loop, because XmlTextDocument's result is already
// text.
void BuildPugixml(benchmark::State& state, int64_t elements) {
  for (auto _ : state) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("root");
    pugi::xml_node info = root.append_child("searchinfo");
    info.append_attribute("count") = static_cast<long long>(elements);
    info.append_attribute("pagecount") = 1;
    info.append_attribute("page") = 1;
    pugi::xml_node list = root.append_child("BookList");
    for (int64_t written = 3, i = 0; written < elements; ++i) {
      pugi::xml_node book = list.append_child("bookinfo");
      // The id string is a temporary; the value is assigned from its c_str while it still exists.
      book.append_attribute("id") = ("B0000000000000000000000000000" + std::to_string(i)).c_str();
      book.append_attribute("language") = "cn";
      ++written;
      for (const char* field : kFields) {
        if (written++ >= elements) break;
        book.append_child(field).text() = "Text of the field & more";
      }
    }
    StringWriter writer;
    doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    benchmark::DoNotOptimize(writer.out);
  }
  state.SetItemsProcessed(state.iterations() * elements);
}

// Keeps the median CPU time per iteration of every benchmark for the ratio
// table (a single run's time when there are no repetitions).
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  // A median aggregate always overwrites the stored value. A plain iteration run is stored only
  // when nothing is stored yet for that name, so the median wins in whichever order the runs
  // arrive. The key is the registered name, such as "Parse/Listing10MB/Text". Failed runs and runs
  // with no iterations are skipped, so their ratios are not printed.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations <= 0) continue;
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (median || (run.run_type == Run::RT_Iteration && !seconds_.count(run.run_name.function_name))) {
        seconds_[run.run_name.function_name] =
            run.cpu_accumulated_time / static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints nothing when either name is missing (for example, filtered out) or when the denominator
  // time is zero. Otherwise it prints numerator over denominator times `scale`.
  void PrintRatio(const std::string& label, const std::string& numerator,
                  const std::string& denominator, double scale = 1.0) const {
    auto a = seconds_.find(numerator);
    auto b = seconds_.find(denominator);
    if (a == seconds_.end() || b == seconds_.end() || b->second == 0) return;
    printf("  %-58s %6.2f\n", label.c_str(), a->second / b->second * scale);
  }

 private:
  // CPU seconds per iteration, keyed by registered benchmark name.
  std::map<std::string, double> seconds_;
};

}  // namespace

// The machine may be shared: each workload runs three times and the ratios
// use the medians.
template <typename... Args>
void Register(const std::string& name, Args&&... args) {
  // With three repetitions, only the aggregate rows are reported. This is why ReportRuns mostly
  // sees aggregates, including the median it keeps.
  benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...)
      ->Repetitions(3)
      ->ReportAggregatesOnly(true);
}

int main(int argc, char** argv) {
  // These names must match exactly the ones rebuilt in the ratio section below, or those ratios
  // are silently skipped.
  for (int which = 0; which < 2; ++which) {
    std::string name = std::string("Parse/") + kDocumentNames[which];
    Register(name + "/Text", ParseText, which);
    Register(name + "/Pugixml", ParsePugixml, which);
  }
  Register("ParseRead/Listing10MB/Text", ParseReadText);
  Register("ParseRead/Listing10MB/Pugixml", ParseReadPugixml);
  for (int64_t n : {1000, 10000, 100000}) {
    std::string name = "Build/" + std::to_string(n);
    Register(name + "/Text", BuildText, n);
    Register(name + "/Pugixml", BuildPugixml, n);
  }
  // Initialize runs after registration and consumes the --benchmark_* flags. Any argument left
  // over ends the program with status 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
#ifndef NDEBUG
  printf("WARNING: built with assertions on; timings are not representative\n");
#endif
#ifndef __OPTIMIZE__
  printf("WARNING: built without optimisation; timings are not representative\n");
#endif
  // The version macro is split arithmetically. For example, 1140 prints as 1.14, since 1140 / 1000
  // = 1 and 1140 % 1000 / 10 = 14.
  printf("Reference: pugixml %d.%d (parse_default, encoding_utf8; serialised with format_raw)\n",
         PUGIXML_VERSION / 1000, PUGIXML_VERSION % 1000 / 10);
  // Calling Document here builds both texts before any benchmark starts.
  printf("Listing: %zu bytes, shelf page: %zu bytes\n", Document(0).size(), Document(1).size());
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  printf("\nRatios (CPU time, XmlTextDocument / pugixml):\n");
  for (const char* doc : kDocumentNames) {
    std::string name = std::string("Parse/") + doc;
    reporter.PrintRatio("parse " + std::string(doc), name + "/Text", name + "/Pugixml");
  }
  reporter.PrintRatio("parse and read every book, Listing10MB", "ParseRead/Listing10MB/Text",
                      "ParseRead/Listing10MB/Pugixml");
  for (const char* n : {"1000", "10000", "100000"}) {
    std::string name = std::string("Build/") + n;
    reporter.PrintRatio("build " + std::string(n) + " elements (pugixml: build and serialise)",
                        name + "/Text", name + "/Pugixml");
  }
  printf("Linearity (CPU time per element over the 10,000-element build):\n");
  for (const char* n : {"1000", "100000"}) {
    // Multiplying by 10000 / n turns the ratio of whole-build times into a ratio per element. For
    // n = 100000 the scale is 0.1, so a build taking 10.5 times as long as the 10,000-element
    // build prints 1.05.
    double scale = 10000.0 / std::stod(n);
    reporter.PrintRatio("XmlTextDocument, " + std::string(n) + " elements",
                        std::string("Build/") + n + "/Text", "Build/10000/Text", scale);
  }
  benchmark::Shutdown();
  return 0;
}
