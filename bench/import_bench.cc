// SPDX-License-Identifier: MIT
// Importing book containers into the library, against the same rows written
// straight through SQLite.
//
//   import_bench [--books=N] [--workload=NAME] [--dir=FOLDER]
//
// Workloads (default: all three, the references first):
//   sqlite  the references: the rows the registration writes (vellums,
//           vellum, bookinfo, and the location) inserted with prepared
//           statements on one connection, once with one transaction per book
//           and once in transactions of as many books as the import's batches
//           hold (BookRegistrar::kImportBatching).
//   import  N generated containers of about 50 KB each (pages, a contents
//           document, three cover images, a two-level category tree) lying in
//           a folder tree are imported the way the import dialog does it:
//           ImportBookModel searches the folders and hands each file to a
//           BookRegistrar, which opens the container, writes its covers and
//           registers it, committing the books in batches.
//   container the import's own share: each container opened as the import
//           opens it (header parsed, covers written), without the library.
// Each prints books per second; the import also as a multiple of the
// references'. Goal: the import reaches at least 500 books per second.
// Everything lives in a throw-away installation below --dir (default: the
// system's temp folder). Every side commits with SQLite's default durability
// (rollback journal, synchronous=FULL), so on a disk they measure its flush
// latency as much as the code; a --dir on a memory file system (/dev/shm)
// shows what the code itself costs.
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bookfile/book_container.h"
#include "bookfile/book_folders.h"
#include "bookfile/book_registrar.h"
#include "bookfile/import_book_model.h"
#include "common/app_paths.h"
#include "platform/file_system.h"
#include "tools/book_packer.h"

namespace {

constexpr size_t kGoalBooksPerSecond = 500;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string Bytes(std::mt19937& random, size_t n) {
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

std::string BookId(size_t i) {
  char id[32];
  snprintf(id, sizeof id, "BENCH-%06zu", i);
  return id;
}

tools::BookPackage MakeBook(size_t i, std::mt19937& random) {
  tools::BookPackage book;
  book.id = BookId(i);
  book.version = "1.0";
  book.default_language = "cn";
  book.default_category_id = "bench-cat-" + std::to_string(i % 10);
  book.modify_time = "1700000000";
  book.contents_src = "Contents.xml";
  tools::PackedBookInfo info;
  info.language = "cn";
  info.cx = "600";
  info.cy = "800";
  info.title = "Bench book " + std::to_string(i);
  info.author = "Author " + std::to_string(i % 97);
  info.issuer = "Bench Press";
  info.description = std::string(300, 'd');
  info.category_xml = "<Category name=\"Store\" id=\"bench-root\" type=\"\"><Category name=\"Shelf " +
                      std::to_string(i % 10) + "\" id=\"bench-cat-" + std::to_string(i % 10) +
                      "\" type=\"\"/></Category>";
  info.covers["spine1"] = Bytes(random, 3000);
  info.covers["thumb"] = Bytes(random, 2500);
  info.covers["frontcover"] = Bytes(random, 6000);
  book.bookinfos.push_back(std::move(info));
  book.files.push_back({"Contents.xml", "<Contents><content name=\"Pages\\p1.swf\"/></Contents>"});
  book.files.push_back({"Pages\\p1.swf", Bytes(random, 18000)});
  book.files.push_back({"Pages\\p2.swf", Bytes(random, 17000)});
  return book;
}

// Writes the containers, a hundred to a sub-folder.
std::vector<tools::BookPackage> WriteBooks(const std::string& folder, size_t count) {
  std::mt19937 random(20261213);
  std::vector<tools::BookPackage> books;
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    tools::BookPackage book = MakeBook(i, random);
    std::string sub = folder + "/part" + std::to_string(i / 100);
    std::filesystem::create_directories(sub);
    std::string container = tools::PackBook(book);
    total += container.size();
    if (!platform::ReplaceFile(sub + "/" + book.id + ".vellum", container)) {
      fprintf(stderr, "cannot write the containers below %s\n", folder.c_str());
      exit(1);
    }
    book.files.clear();
    books.push_back(std::move(book));
  }
  printf("containers:  %zu of %.1f KB on average\n", count, total / 1024.0 / count);
  return books;
}

class NoDisplay final : public bookfile::ImportBookModel::Listener {
 public:
  void ImportStarted(size_t) override {}
  void FileStarted(size_t, const std::string&) override {}
  void Progress(size_t) override {}
  void ImportFailed(const std::vector<std::string>& failed) override { failures = failed.size(); }
  void ImportFinished() override {}
  size_t failures = 0;
};

double RunImport(const std::string& folder, size_t count) {
  bookfile::BookFolders folders = bookfile::BookFolders::Current();
  NoDisplay display;
  Clock::time_point start = Clock::now();
  {
    bookfile::ImportBookModel model("BENCH", {folder}, {}, bookfile::BookFileRegistrars(folders),
                                    &display);
    if (model.Open() != bookfile::ImportBookModel::OpenResult::kAutomaticImport) {
      fprintf(stderr, "the import found no containers\n");
      exit(1);
    }
    model.WaitUntilFinished();
  }
  double seconds = Seconds(start);
  if (display.failures > 0) {
    fprintf(stderr, "%zu containers failed to import\n", display.failures);
    exit(1);
  }
  return count / seconds;
}

double RunContainers(const std::string& folder, const std::vector<tools::BookPackage>& books) {
  const std::string program_directory = folder + "/container-run/";
  Clock::time_point start = Clock::now();
  for (size_t i = 0; i < books.size(); ++i) {
    bookfile::BookContainer container(bookfile::BookContainer::Variant::kShelf);
    std::string path = folder + "/part" + std::to_string(i / 100) + "/" + books[i].id + ".vellum";
    if (!container.Open(path, program_directory)) {
      fprintf(stderr, "%s: %s\n", path.c_str(), container.error().c_str());
      exit(1);
    }
  }
  return books.size() / Seconds(start);
}

void Check(int rc, sqlite3* db, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
  fprintf(stderr, "sqlite: %s: %s\n", what, sqlite3_errmsg(db));
  exit(1);
}

// The same tables as the library, and per book the rows a registration leaves.
double RunRawSqlite(const std::string& file, const std::vector<tools::BookPackage>& books,
                    size_t books_per_transaction) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(file.c_str(), &db), db, "open");
  Check(sqlite3_exec(db,
                     "create TABLE bookinfo(id CHAR(32) NOT NULL, language VARCHAR(2) NOT NULL,"
                     "seriestitle VARCHAR(20) NOT NULL,title VARCHAR(20) NOT NULL,volume INTEGER,"
                     "author VARCHAR(10) ,country VARCHAR(20),issuer VARCHAR(20) ,translator "
                     "VARCHAR(10) ,copyright VARCHAR(20) ,keywords VARCHAR(50) ,description "
                     "VARCHAR(200)  ,PRIMARY KEY(id, language));"
                     "create TABLE vellum(id char(32) primary key, version char(4), defaultlang "
                     "varchar(2), location varchar(500));"
                     "create TABLE vellums(uid char(200) NOT NULL, id char(32) NOT NULL, type int "
                     "NOT NULL, parentid char(32), name char(20), readonly char(5) NOT NULL "
                     "DEFAULT 'True', isdeleted int NOT NULL DEFAULT 0, createTime char(20), "
                     "PRIMARY KEY(uid, id)); create index itype on vellums(type);create index "
                     "iparentid on vellums(parentid);create index iisdeleted on vellums(isdeleted);",
                     nullptr, nullptr, nullptr),
        db, "create");
  const char* sql[] = {
      "insert into vellums(uid, id, type, parentid, createTime) values('', ?1, 1, ?2, "
      "'2026-01-01 00:00:00');",
      "insert into vellum(id, version, defaultlang) values(?1, ?2, ?3);",
      "insert into bookinfo values(?1, ?2, '', ?3, 0, ?4, '', ?5, '', '', '', ?6);",
      "update vellum set location=?2 where id=?1;",
  };
  sqlite3_stmt* stmt[4];
  for (int i = 0; i < 4; ++i) Check(sqlite3_prepare_v2(db, sql[i], -1, &stmt[i], nullptr), db, sql[i]);

  auto bind = [](sqlite3_stmt* s, int n, const std::string& text) {
    sqlite3_bind_text(s, n, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  };
  Clock::time_point start = Clock::now();
  for (size_t i = 0; i < books.size(); ++i) {
    const tools::BookPackage& book = books[i];
    const tools::PackedBookInfo& info = book.bookinfos.front();
    std::string location = "books/" + book.id + ".vellum";
    if (i % books_per_transaction == 0)
      Check(sqlite3_exec(db, "begin;", nullptr, nullptr, nullptr), db, "begin");
    bind(stmt[0], 1, book.id);
    bind(stmt[0], 2, book.default_category_id);
    bind(stmt[1], 1, book.id);
    bind(stmt[1], 2, book.version);
    bind(stmt[1], 3, book.default_language);
    bind(stmt[2], 1, book.id);
    bind(stmt[2], 2, info.language);
    bind(stmt[2], 3, info.title);
    bind(stmt[2], 4, info.author);
    bind(stmt[2], 5, info.issuer);
    bind(stmt[2], 6, info.description);
    bind(stmt[3], 1, book.id);
    bind(stmt[3], 2, location);
    for (sqlite3_stmt* s : stmt) {
      Check(sqlite3_step(s), db, "insert");
      sqlite3_reset(s);
    }
    if ((i + 1) % books_per_transaction == 0 || i + 1 == books.size())
      Check(sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr), db, "commit");
  }
  double seconds = Seconds(start);
  for (sqlite3_stmt* s : stmt) sqlite3_finalize(s);
  sqlite3_close(db);
  return books.size() / seconds;
}

std::string Flag(int argc, char** argv, const std::string& name, const std::string& fallback) {
  std::string prefix = "--" + name + "=";
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind(prefix, 0) == 0) return argv[i] + prefix.size();
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t count = std::stoul(Flag(argc, argv, "books", "1000"));
  const std::string workload = Flag(argc, argv, "workload", "all");
  if (count == 0 || (workload != "all" && workload != "import" && workload != "sqlite" &&
                     workload != "container")) {
    fprintf(stderr,
            "usage: import_bench [--books=N] [--workload=all|sqlite|import|container] "
            "[--dir=FOLDER]\n");
    return 2;
  }

#if !defined(__OPTIMIZE__)
  printf("WARNING: built without optimisation; figures are not representative\n");
#endif
#if !defined(NDEBUG)
  printf("WARNING: built with assertions on\n");
#endif
  printf("machine:     %u hardware threads; SQLite %s\n", std::thread::hardware_concurrency(),
         sqlite3_libversion());

  std::string base = Flag(argc, argv, "dir", std::filesystem::temp_directory_path().string());
  std::string home = base + "/vellum-import-bench-" + std::to_string(std::random_device{}());
  std::filesystem::create_directories(home);
  printf("folder:      %s\n", home.c_str());
  setenv("VELLUM_HOME", home.c_str(), 1);
  const std::string books_folder = home + "/import";
  std::vector<tools::BookPackage> books = WriteBooks(books_folder, count);

  double reference = 0;
  double batched_reference = 0;
  const size_t batch = bookfile::BookRegistrar::kImportBatching.max_units;
  if (workload == "all" || workload == "sqlite") {
    reference = RunRawSqlite(home + "/raw.sdb", books, 1);
    printf("sqlite:      %8.0f books/s  (one transaction per book, prepared statements; "
           "rollback journal, synchronous=FULL, as the library)\n",
           reference);
    batched_reference = RunRawSqlite(home + "/raw-batched.sdb", books, batch);
    printf("sqlite-%zu:  %8.0f books/s  (the same, %zu books per transaction)\n", batch,
           batched_reference, batch);
  }
  if (workload == "all" || workload == "import") {
    double imported = RunImport(books_folder, count);
    printf("import:      %8.0f books/s", imported);
    if (reference > 0)
      printf("  = %.2f x raw SQLite, %.2f x raw SQLite in batches", imported / reference,
             imported / batched_reference);
    printf("  (goal %zu books/s: %s)\n", kGoalBooksPerSecond,
           imported >= kGoalBooksPerSecond ? "met" : "missed");
  }
  if (workload == "all" || workload == "container") {
    double opened = RunContainers(books_folder, books);
    printf("container:   %8.0f books/s", opened);
    if (reference > 0) printf("  = %.2f x raw SQLite", opened / reference);
    printf("  (opening and covers alone, no library)\n");
  }
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return 0;
}
