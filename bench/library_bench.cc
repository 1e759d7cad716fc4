// SPDX-License-Identifier: MIT
// Shelf listing and book registration speed at shelf scale, against the
// statements earlier versions of the shelf ran (the reference) on the same
// file in the same run.
//
// Workloads (--workload=NAME, default all):
//   pages     builds a library of --books books (default 100000; two
//             languages each, 200 catalogues, two users) with raw SQLite, then
//             times page 1 and a middle page of a store category, "velUnread",
//             "velRecent", "velRecycle", "velCustom" and a title search:
//               reference  the earlier statements on the file as earlier
//                          versions left it (no lookup indexes);
//               ours       ListShelf / SearchBooks, repeated (--runs, default 30);
//               ours-cold  the same, each run right after another connection
//                          wrote to the file, so nothing cached can be used.
//             Every page of ours must equal the reference's byte for byte.
//             Before those, the library's first open and first page, and
//             its text index built in the background (total time, the
//             longest write transaction, writes and listings meanwhile)
//             against the same build in one transaction.
//   register  registers --register books (default 300) one at a time through
//             RegisterBook into that library, against raw SQLite inserting
//             the same rows, one connection and transaction per book.
// Prints p50 and p95 in milliseconds and the reference's p95 over ours; the
// goals are every page's p95 under 10 ms and 10 times the reference's speed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "common/sql_buffer.h"
#include "common/sql_database.h"
#include "library/library.h"
#include "library/library_database.h"
#include "library/library_schema.h"
#include "library/listing_cache.h"
#include "library/text_index.h"
#include "library/text_index_builder.h"
#include "library/testing/literal_listing.h"
#include "platform/testing/scoped_home.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int books = 100000;
  int runs = 30;
  int reference_runs = 7;
  int register_books = 300;
  std::string workload = "all";
};

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Wall-clock percentiles, and the CPU time's 95th percentile (steadier when
// the machine is shared).
struct Figures {
  double p50;
  double p95;
  double cpu_p95;
};

double Percentile(std::vector<double> samples, double q) {
  std::sort(samples.begin(), samples.end());
  const size_t i = static_cast<size_t>(q * static_cast<double>(samples.size() - 1) + 0.5);
  return samples[std::min(i, samples.size() - 1)];
}

Figures Time(int runs, const std::function<void()>& before, const std::function<void()>& body) {
  std::vector<double> wall, cpu;
  for (int i = 0; i < runs; ++i) {
    if (before) before();
    const auto start = Clock::now();
    const std::clock_t cpu_start = std::clock();
    body();
    cpu.push_back(1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC);
    wall.push_back(Milliseconds(Clock::now() - start));
  }
  return {Percentile(wall, 0.50), Percentile(wall, 0.95), Percentile(cpu, 0.95)};
}

const char* const kUsers[] = {"ALICE", "BOB"};

std::string BookId(int i) {
  char id[40];
  std::snprintf(id, sizeof(id), "%08x%024d", static_cast<unsigned>(i * 2654435761u), i);
  return id;
}

std::string TimeText(int seconds_into_year, int year) {
  char text[32];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", year,
                1 + seconds_into_year / (28 * 86400) % 12, 1 + seconds_into_year / 86400 % 28,
                seconds_into_year / 3600 % 24, seconds_into_year / 60 % 60, seconds_into_year % 60);
  return text;
}

// The library as earlier versions would have left it: their tables, and rows
// as their operations write them.
void BuildLibrary(int books) {
  common::SqlDatabase db;
  db.open(library::LibraryDatabase::FilePath());
  db.execDML(library::kCreateBookInfoTable);
  db.execDML(library::kCreateVellumTable);
  db.execDML(library::kCreateVellumsTable);
  db.execDML(library::kCreateVelUserTable);
  db.execDML("begin;");
  common::SqlStatement catalogue = db.compileStatement(
      "insert into vellums(uid, id, type, name, parentid, readonly, createTime) "
      "values(?, ?, 0, ?, ?, ?, '2024-01-01 00:00:00');");
  for (int c = 0; c < 100; ++c) {
    const std::string id = "cat" + std::to_string(c);
    catalogue.bind(1, "");
    catalogue.bind(2, id);
    catalogue.bind(3, "Category " + std::to_string(c));
    catalogue.bind(4, "velSystem");
    catalogue.bind(5, "True");
    catalogue.execDML();
  }
  for (const char* user : kUsers) {
    for (int c = 0; c < 50; ++c) {
      const std::string id = std::string(user) + "-c" + std::to_string(c);
      catalogue.bind(1, user);
      catalogue.bind(2, id);
      catalogue.bind(3, "Mine " + std::to_string(c));
      catalogue.bind(4, "velCustom");
      catalogue.bind(5, "False");
      catalogue.execDML();
    }
  }
  common::SqlStatement entry = db.compileStatement(
      "insert into vellums(uid, id, type, parentid, createTime, isdeleted) values(?, ?, 1, ?, ?, ?);");
  common::SqlStatement book =
      db.compileStatement("insert into vellum(id, version, defaultlang) values(?, '1.0', 'cn');");
  common::SqlStatement info = db.compileStatement(
      "insert into bookinfo values(?, ?, ?, ?, ?, ?, 'Country', 'Issuer', 'Translator', "
      "'Copyright', 'keywords', ?);");
  common::SqlStatement reading =
      db.compileStatement("insert into veluser values(?, ?, 1, 0, 0, ?);");
  std::mt19937 random(20261213);
  // Distinct time stamps and titles: the reference leaves the order of equal
  // ones to its query plan, so ties could not be compared byte for byte.
  std::vector<int> seconds(books), titles(books);
  for (int i = 0; i < books; ++i) seconds[i] = titles[i] = i * 311 % 29000000;
  std::shuffle(seconds.begin(), seconds.end(), random);
  std::shuffle(titles.begin(), titles.end(), random);
  for (int i = 0; i < books; ++i) {
    const std::string id = BookId(i);
    entry.bind(1, "");
    entry.bind(2, id);
    entry.bind(3, "cat" + std::to_string(random() % 100));
    entry.bind(4, TimeText(seconds[i], 2024));
    entry.bind(5, random() % 100 == 0 ? 1 : 0);
    entry.execDML();
    book.bind(1, id);
    book.execDML();
    for (const char* language : {"cn", "en"}) {
      const std::string title = std::string("Title ") + language + " " + std::to_string(titles[i]);
      info.bind(1, id);
      info.bind(2, language);
      info.bind(3, "Series " + std::to_string(i % 300));
      info.bind(4, title);
      info.bind(5, i % 12);
      info.bind(6, "Author " + std::to_string(i % 5000));
      info.bind(7, "A longer description of " + title + ", as stores write them.");
      info.execDML();
    }
    for (const char* user : kUsers) {
      const unsigned r = random() % 100;
      if (r < 10) {
        reading.bind(1, user);
        reading.bind(2, id);
        reading.bind(3, TimeText(seconds[i], 2025));
        reading.execDML();
      }
      if (r >= 80) {
        entry.bind(1, user);
        entry.bind(2, id);
        entry.bind(3, r >= 97 ? std::string("velCustom")
                              : std::string(user) + "-c" + std::to_string(random() % 50));
        entry.bindNull(4);
        entry.bind(5, 0);
        entry.execDML();
      }
    }
  }
  db.execDML("commit;");
}

struct View {
  std::string name;
  std::string catalogue;  // empty: the title search
  int page = 1;
};

constexpr int kPageSize = 20;
constexpr char kSearchCondition[] = "title like '%123%'";
constexpr char kSearchOrder[] = "title";

std::string From(const View& view) {
  return view.catalogue.empty()
             ? library::testing::LiteralSearchFrom("cn", kSearchCondition, kSearchOrder)
             : library::testing::LiteralCatalogueFrom("ALICE", view.catalogue, "cn");
}

std::string Reference(const View& view) {
  common::SqlDatabase db;
  db.open(library::LibraryDatabase::FilePath());
  std::string xml;
  if (library::testing::LiteralListing(db, From(view), kPageSize, view.page, &xml) != 1) {
    std::fprintf(stderr, "library_bench: the reference failed on %s\n", view.name.c_str());
    std::exit(1);
  }
  return xml;
}

std::string Ours(const View& view) {
  // The shelf keeps one cache for its run.
  static library::ListingCache cache;
  std::string xml;
  const library::LibraryStatus result =
      view.catalogue.empty()
          ? library::SearchBooks("alice", "cn", kSearchCondition, kSearchOrder, kPageSize,
                                 view.page, &xml, &cache)
          : library::ListShelf("alice", view.catalogue, "cn", kPageSize, view.page, &xml,
                               &cache);
  if (result != library::LibraryStatus::kDone) {
    std::fprintf(stderr, "library_bench: %s failed\n", view.name.c_str());
    std::exit(1);
  }
  return xml;
}

int PageCount(const std::string& xml) {
  const char* at = std::strstr(xml.c_str(), "pagecount=\"");
  return at ? std::atoi(at + 11) : 1;
}

// Another program writing to the file, which makes every cached list stale.
void ForeignWrite() {
  common::SqlDatabase db;
  db.open(library::LibraryDatabase::FilePath());
  db.execDML("update vellum set location=coalesce(location, '') || 'x' where rowid=1;");
}

// The text index of a library without one: built in the background while
// one operation a tenth of a second writes and another lists (both timed), and
// then, as a reference, built again in one transaction, which is what opening
// the library used to do.
void RunTextIndexBuild(const Options& options) {
  // A user of its own, so that the views the pages workload compares stay
  // as they are.
  int written = 0;
  std::vector<double> writes, lists;
  const auto write_and_list = [&] {
    auto begin = Clock::now();
    if (library::MarkBookRead("carol", BookId(written++)) != library::LibraryStatus::kDone)
      std::exit(1);
    writes.push_back(Milliseconds(Clock::now() - begin));
    begin = Clock::now();
    std::string xml;
    library::ListShelf("alice", "cat" + std::to_string(written % 100), "cn", kPageSize, 1, &xml);
    lists.push_back(Milliseconds(Clock::now() - begin));
  };
  for (int i = 0; i < 20; ++i) write_and_list();
  std::printf("  alone, %zu writes: p50 %.1f p95 %.1f ms; listings p50 %.1f p95 %.1f ms\n",
              writes.size(), Percentile(writes, 0.5), Percentile(writes, 0.95),
              Percentile(lists, 0.5), Percentile(lists, 0.95));
  writes.clear();
  lists.clear();
  const auto start = Clock::now();
  library::TextIndexBuilder::Progress progress;
  {
    library::TextIndexBuilder builder(library::LibraryDatabase::FilePath());
    while (!(progress = builder.progress()).idle) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      write_and_list();
    }
  }
  const double background = Milliseconds(Clock::now() - start) / 1000;
  const auto max = [](const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
  };
  std::printf("text index of %d records, built in the background: %.1f s, %zu write "
              "transactions, the longest %.1f ms\n",
              2 * options.books, background, progress.batches,
              static_cast<double>(progress.longest_batch.count()) / 1000);
  std::printf("  meanwhile %zu writes (MarkBookRead): p50 %.1f p95 %.1f max %.1f ms; "
              "%zu uncached listings: p50 %.1f p95 %.1f max %.1f ms\n",
              writes.size(), writes.empty() ? 0 : Percentile(writes, 0.5),
              writes.empty() ? 0 : Percentile(writes, 0.95), max(writes), lists.size(),
              lists.empty() ? 0 : Percentile(lists, 0.5),
              lists.empty() ? 0 : Percentile(lists, 0.95), max(lists));

  common::SqlDatabase db;
  db.open(library::LibraryDatabase::FilePath());
  db.execDML("insert into bookinfochanges values(NULL, NULL);");
  library::AttachTextIndex(db, library::LibraryDatabase::FilePath());
  library::BuildTextIndexStep(db, 1);  // the start: the index emptied
  const auto at_once = Clock::now();
  while (library::BuildTextIndexStep(db, 1u << 30) == library::BuildStepResult::kMore) {
  }
  // The earlier first open also merged the index's segments into one.
  db.execDML("insert into booktext.bookinfotext(bookinfotext) values('optimize');");
  std::printf("  reference, the same build in one transaction as the first open made it "
              "(the library locked throughout): %.1f s\n\n",
              Milliseconds(Clock::now() - at_once) / 1000);
}

void RunPages(const Options& options) {
  std::printf("building a library of %d books ...\n", options.books);
  auto start = Clock::now();
  BuildLibrary(options.books);
  std::printf("built in %.1f s\n\n", Milliseconds(Clock::now() - start) / 1000);

  std::vector<View> views;
  for (const auto& [name, catalogue] : std::vector<std::pair<std::string, std::string>>{
           {"category", "cat7"}, {"velUnread", "velUnread"}, {"velRecent", "velRecent"},
           {"velRecycle", "velRecycle"}, {"velCustom", "velCustom"}, {"search", ""}}) {
    View first{name + " p1", catalogue, 1};
    const int pages = PageCount(Reference(first));
    views.push_back(first);
    views.push_back({name + " p" + std::to_string(std::max(1, pages / 2)), catalogue,
                     std::max(1, pages / 2)});
  }

  std::vector<Figures> reference, ours, cold;
  std::vector<std::string> expected;
  for (const View& view : views) {
    expected.push_back(Reference(view));
    reference.push_back(Time(options.reference_runs, nullptr, [&] { Reference(view); }));
  }
  start = Clock::now();
  library::CatalogueName("", "");  // the first open adds the lookup indexes
  const double first_open = Milliseconds(Clock::now() - start);
  start = Clock::now();
  Ours(views[0]);
  std::printf("first open (adds the lookup indexes, asks for the text index): %.0f ms; "
              "first page listed %.0f ms after the open began\n",
              first_open, first_open + Milliseconds(Clock::now() - start));
  RunTextIndexBuild(options);
  for (size_t i = 0; i < views.size(); ++i) {
    if (Ours(views[i]) != expected[i]) {
      std::fprintf(stderr, "library_bench: %s differs from the reference\n", views[i].name.c_str());
      std::exit(1);
    }
    ours.push_back(Time(options.runs, nullptr, [&] { Ours(views[i]); }));
    cold.push_back(Time(options.runs, ForeignWrite, [&] { Ours(views[i]); }));
  }

  std::printf("wall-clock milliseconds (cpu: CPU-time p95); ratios are the reference's p95 over ours\n");
  std::printf("%-16s %19s %25s %25s %9s %9s\n", "page (size 20)", "reference p50 p95",
              "ours p50 p95 cpu", "ours-cold p50 p95 cpu", "ref/ours", "ref/cold");
  bool under_10ms = true;
  for (size_t i = 0; i < views.size(); ++i) {
    std::printf("%-16s %9.2f %9.2f %8.2f %8.2f %7.2f %8.2f %8.2f %7.2f %8.0fx %8.1fx\n",
                views[i].name.c_str(), reference[i].p50, reference[i].p95, ours[i].p50,
                ours[i].p95, ours[i].cpu_p95, cold[i].p50, cold[i].p95, cold[i].cpu_p95,
                reference[i].p95 / ours[i].p95, reference[i].p95 / cold[i].p95);
    under_10ms = under_10ms && ours[i].p95 < 10.0;
  }
  std::printf("\nevery page's p95 under 10 ms (ours): %s\n\n", under_10ms ? "yes" : "NO");
}

// One book's rows the way RegisterBook writes them, on a connection of its own.
void RawRegister(int i) {
  sqlite3* db = nullptr;
  if (sqlite3_open(library::LibraryDatabase::FilePath().c_str(), &db) != SQLITE_OK) std::exit(1);
  sqlite3_busy_timeout(db, 60000);
  const std::string id = "raw" + BookId(i);
  common::SqlBuffer sql;
  sqlite3_exec(db, "begin immediate;", nullptr, nullptr, nullptr);
  sqlite3_exec(db,
               sql.format("insert into vellums(uid, id, type, parentid, createTime) "
                          "values('','%q', 1, 'cat1', '2024-01-01 00:00:00');"
                          "insert into vellum(id, version, defaultlang) values('%q','1.0','cn');"
                          "insert into bookinfo values('%q', 'cn', 'S', 'T', 1, 'A', 'C', 'I', "
                          "'Tr', 'Co', 'K', 'D');"
                          "insert into bookinfo values('%q', 'en', 'S', 'T', 1, 'A', 'C', 'I', "
                          "'Tr', 'Co', 'K', 'D');",
                          id, id, id, id),
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

std::string Header(int i) {
  std::string header = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<archive id=\"new" +
                       BookId(i) +
                       "\" version=\"1.0\" DefaultLanguage=\"cn\" DefaultCategoryID=\"cat1\">\r\n"
                       "<header>\r\n";
  for (const char* language : {"cn", "en"}) {
    header += std::string("<bookinfo language=\"") + language +
              "\"><seriestitle>S</seriestitle><title>T</title><volume>1</volume><author>A"
              "</author><country>C</country><issuer>I</issuer><translator>Tr</translator>"
              "<copyright>Co</copyright><keywords>K</keywords><description>D</description>"
              "</bookinfo>\r\n";
  }
  return header + "</header>\r\n</archive>\r\n";
}

void RunRegister(const Options& options) {
  const int n = options.register_books;
  auto start = Clock::now();
  for (int i = 0; i < n; ++i) RawRegister(i);
  const double raw = n / (Milliseconds(Clock::now() - start) / 1000);
  start = Clock::now();
  for (int i = 0; i < n; ++i) {
    if (library::RegisterBook("", Header(i), "", "") != library::LibraryStatus::kDone) {
      std::fprintf(stderr, "library_bench: RegisterBook failed\n");
      std::exit(1);
    }
  }
  const double ours = n / (Milliseconds(Clock::now() - start) / 1000);
  std::printf("register %d books one at a time: raw SQLite %.0f books/s, RegisterBook %.0f "
              "books/s (%.2fx)\n",
              n, raw, ours, ours / raw);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&](const char* flag) -> const char* {
      const size_t n = std::strlen(flag);
      return arg.compare(0, n, flag) == 0 ? arg.c_str() + n : nullptr;
    };
    if (const char* v = value("--books=")) options.books = std::atoi(v);
    else if (const char* v = value("--runs=")) options.runs = std::max(1, std::atoi(v));
    else if (const char* v = value("--register=")) options.register_books = std::atoi(v);
    else if (const char* v = value("--workload=")) options.workload = v;
    else {
      std::fprintf(stderr, "usage: %s [--workload=all|pages|register] [--books=N] [--runs=N] "
                           "[--register=N]\n", argv[0]);
      return 2;
    }
  }
#if !defined(__OPTIMIZE__)
  std::printf("WARNING: built without optimisation; figures are meaningless\n");
#endif
#if !defined(NDEBUG)
  std::printf("WARNING: built with assertions on\n");
#endif
  std::printf("SQLite %s, page size 4096, default cache; reference runs %d, ours %d\n",
              sqlite3_libversion(), options.reference_runs, options.runs);
  platform::testing::ScopedHome home;  // the library lives in a throw-away folder
  if (options.workload == "all" || options.workload == "pages") RunPages(options);
  if (options.workload == "register") BuildLibrary(options.books);
  if (options.workload == "all" || options.workload == "register") RunRegister(options);
  return 0;
}
