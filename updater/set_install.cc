// SPDX-License-Identifier: MIT
#include "updater/set_install.h"

#include <optional>
#include <vector>

#include "common/file_routines.h"
#include "platform/file_system.h"
#include "platform/random_access_file.h"
#include "platform/read_write_file.h"
#include "platform/roots.h"
#include "updater/file_digest.h"
#include "updater/update_numbers.h"
#include "updater/update_records.h"

namespace updater {
namespace {

using platform::PathKind;

// One file of the install; had_old says whether its target existed as a file when the install
// began, which decides whether a roll-back brings back the old copy or deletes the target.
struct Item {
  std::string name;  // relative to the program directory, native separators
  bool had_old = false;
};

// The phase is what a later run reads to choose between undoing the install and finishing its
// clean-up.
struct Journal {
  std::string phase;  // "preparing", "committing" or "confirmed"
  std::vector<Item> items;
};

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string JournalPath(const std::string& dir) {
  return UpdateRecordsFolder(dir) + platform::kPathSeparator + "install-journal";
}

// The phase on the first line, then one "<had_old>\t<name>" line per item, such as "1\tVelReader".
// The records folder is created first, since the journal may be the first thing written there.
bool WriteJournal(const std::string& dir, const Journal& journal) {
  std::string text = journal.phase + "\n";
  for (const Item& item : journal.items)
    text += std::string(item.had_old ? "1" : "0") + "\t" + item.name + "\n";
  return common::CreateFolderTree(UpdateRecordsFolder(dir)) &&
         platform::WriteFileAtomically(JournalPath(dir), text);
}

// The first line is the phase; a later line counts only with a digit at 0, a tab at 1 and at least
// one name character. Callers treat a journal that cannot be read as no install in progress.
std::optional<Journal> ReadJournal(const std::string& dir) {
  auto text = platform::ReadWholeFile(JournalPath(dir));
  if (!text) return std::nullopt;
  Journal journal;
  size_t start = 0;
  while (start < text->size()) {
    size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(start, end - start);
    start = end + 1;
    if (journal.phase.empty()) {
      journal.phase = line;
    } else if (line.size() > 2 && line[1] == '\t') {
      journal.items.push_back({line.substr(2), line[0] == '1'});
    }
  }
  return journal;
}

std::string Target(const std::string& dir, const Item& item) {
  return common::JoinPath(dir, item.name);
}

// Copies `from` to `to` (created or emptied), flushed to the disk, as a
// program that may be run or as plain data; adds the bytes to `digest` when
// given.
bool CopyFile(const std::string& from, const std::string& to, bool executable,
              FileDigest* digest) {
  auto source = platform::RandomAccessFile::Open(from);
  if (!source) return false;
  auto target = platform::ReadWriteFile::Open(to, platform::ReadWriteFile::OpenMode::kCreateOrTruncate);
  if (!target) return false;
  // Copies in 1 MiB pieces at matching offsets; a read of zero or fewer bytes before the source's
  // size is reached fails the copy. An empty source leaves an empty target.
  std::vector<char> buffer(1 << 20);
  uint64_t offset = 0;
  while (offset < source->size()) {
    int64_t n = source->ReadAt(offset, buffer.size(), buffer.data());
    if (n <= 0) return false;
    std::string_view bytes(buffer.data(), static_cast<size_t>(n));
    if (!target->WriteAt(offset, bytes)) return false;
    if (digest) digest->Add(bytes);
    offset += static_cast<uint64_t>(n);
  }
  // The copy counts only once it is synced and its mode set; a partial copy left by a failure is a
  // working file that RollBack's removals cover.
  return target->Sync() && platform::SetFileExecutable(to, executable);
}

// The files below the staging folder, relative to it, working files left out.
void ListStaged(const std::string& folder, const std::string& prefix,
                std::vector<std::string>* names) {
  auto entries = platform::ListFolder(folder);
  if (!entries) return;
  for (const platform::FolderEntry& entry : *entries) {
    // Symbolic links are skipped, and so are the updater's working files (new and old copies,
    // partial downloads). Nested names are built with the native separator, as in Pages, en and
    // shelf.html joined.
    if (entry.is_symlink || IsInstallWorkingName(entry.name)) continue;
    std::string name = prefix.empty() ? entry.name : prefix + platform::kPathSeparator + entry.name;
    if (entry.is_folder)
      ListStaged(common::JoinPath(folder, entry.name), name, names);
    else
      names->push_back(name);
  }
}

// Reads, edits and rewrites the whole record; a name absent from it is passed over.
void RemoveDigests(const std::string& dir, const std::vector<std::string>& names) {
  StagedDigests digests = ReadStagedDigests(dir);
  for (const std::string& name : names) digests.erase(name);
  WriteStagedDigests(dir, digests);
}

// Makes the new copy of `item` beside its target and, when the target exists,
// the copy of what it replaces.
bool Prepare(const std::string& dir, const Item& item, const StagedDigests& digests) {
  const std::string target = Target(dir, item);
  const std::string staged = common::JoinPath(StagingFolder(dir), item.name);
  // For Pages/en/shelf.html this is the folder <dir>/Pages/en, created here because a staged file
  // may bring new sub-folders.
  size_t slash = target.rfind(platform::kPathSeparator);
  if (!common::CreateFolderTree(target.substr(0, slash))) {
    LogUpdate("install: cannot create the folder of " + item.name);
    return false;
  }
  // The copy of the installed file keeps its mode: a rolled-back program
  // must still start.
  if (item.had_old &&
      !CopyFile(target, target + kOldCopySuffix, platform::IsExecutableFile(target), nullptr)) {
    LogUpdate("install: cannot keep a copy of the installed " + item.name);
    return false;
  }
  // A staged file with version information becomes executable, as does one that replaces an
  // executable installed file; data files such as movie.swf stay plain.
  const bool executable = FileVersionNumber(staged) >= 0 ||
                          (item.had_old && platform::IsExecutableFile(target));
  FileDigest digest;
  if (!CopyFile(staged, target + kNewCopySuffix, executable, &digest)) {
    LogUpdate("install: cannot copy " + item.name);
    return false;
  }
  // The state file is the only one installed without a digest comparison.
  if (item.name != kStateFileName) {
    auto expected = digests.find(item.name);
    std::string sha = digest.FinishSha256();
    // A file with no recorded digest is refused like one whose bytes changed. Deleting the staged
    // file keeps the next run from meeting it again; the caller's roll-back removes this item's
    // new copy.
    if (expected == digests.end() || expected->second.sha256 != sha ||
        expected->second.length != digest.length()) {
      LogUpdate("install refused: the staged " + item.name +
                " does not match the digest it was staged with; it is discarded");
      platform::RemoveFile(staged);
      return false;
    }
  }
  return true;
}

// In "committing" some new copies may already sit on their targets, so each target with an old
// copy gets it renamed back and each added file is removed. In any other phase no target was
// touched and only the working copies go. The journal goes last, so a roll-back stopped halfway is
// redone by the next recovery.
void RollBack(const std::string& dir, const Journal& journal) {
  for (const Item& item : journal.items) {
    const std::string target = Target(dir, item);
    platform::RemoveFile(target + kNewCopySuffix);
    if (journal.phase == "committing") {
      if (!item.had_old)
        platform::RemoveFile(target);
      else if (platform::GetPathKind(target + kOldCopySuffix) == PathKind::kFile)
        platform::RenamePath(target + kOldCopySuffix, target);
    } else {
      platform::RemoveFile(target + kOldCopySuffix);
    }
  }
  platform::RemoveFile(JournalPath(dir));
}

void Confirm(const std::string& dir, Journal journal) {
  // Marking the journal confirmed before deleting anything lets RecoverInterruptedInstall finish,
  // not undo, a clean-up stopped partway. The staged copies and their digests go too, so the next
  // InstallStagedFiles finds nothing to install.
  journal.phase = "confirmed";
  WriteJournal(dir, journal);
  for (const Item& item : journal.items) {
    platform::RemoveFile(Target(dir, item) + kOldCopySuffix);
    platform::RemoveFile(common::JoinPath(StagingFolder(dir), item.name));
  }
  std::vector<std::string> names;
  for (const Item& item : journal.items) names.push_back(item.name);
  RemoveDigests(dir, names);
  platform::RemoveFile(JournalPath(dir));
}

}  // namespace

bool IsInstallWorkingName(std::string_view name) {
  return EndsWith(name, kNewCopySuffix) || EndsWith(name, kOldCopySuffix) ||
         EndsWith(name, kDownloadSuffix);
}

InstallOutcome InstallStagedFiles(const std::string& dir) {
  std::vector<std::string> names;
  ListStaged(StagingFolder(dir), "", &names);
  Journal journal{"preparing", {}};
  std::vector<std::string> dropped;
  for (const std::string& name : names) {
    const std::string staged = common::JoinPath(StagingFolder(dir), name);
    const std::string target = common::JoinPath(dir, name);
    int64_t staged_version = FileVersionNumber(staged);
    int64_t installed_version = FileVersionNumber(target);
    // Traced with the test layout: VelReader, installed 2 and staged 3, installs; VelHelper, 5
    // against 4, is dropped; movie.swf and the new Pages file have a negative installed version,
    // so they install.
    if (installed_version < staged_version || installed_version < 0) {
      // had_old is true only when the target is a regular file right now.
      journal.items.push_back({name, platform::GetPathKind(target) == PathKind::kFile});
    } else {
      LogUpdate("install: the installed " + name + " is as new as the staged copy (" +
                std::to_string(installed_version) + " >= " + std::to_string(staged_version) +
                "); the staged copy is deleted");
      platform::RemoveFile(staged);
      dropped.push_back(name);
    }
  }
  // Dropped files lose their digests at once; the install goes on with the rest.
  if (!dropped.empty()) RemoveDigests(dir, dropped);
  if (journal.items.empty()) return InstallOutcome::kNothing;
  // The journal exists before any working copy is made, so a stop during preparation leaves a
  // record a later recovery uses to delete those copies.
  if (!WriteJournal(dir, journal)) {
    LogUpdate("install: cannot write the install journal");
    return InstallOutcome::kFailed;
  }
  // Read once; every Prepare compares against this same snapshot.
  const StagedDigests digests = ReadStagedDigests(dir);
  for (const Item& item : journal.items) {
    if (!Prepare(dir, item, digests)) {
      RollBack(dir, journal);
      return InstallOutcome::kFailed;
    }
  }
  // Recorded before the first rename; from here a recovery restores old copies instead of only
  // deleting working files.
  journal.phase = "committing";
  if (!WriteJournal(dir, journal)) {
    // No target has been renamed yet, so the roll-back runs as "preparing": it removes new and old
    // copies and leaves the installed files untouched.
    RollBack(dir, Journal{"preparing", journal.items});
    return InstallOutcome::kFailed;
  }
  for (const Item& item : journal.items) {
    const std::string target = Target(dir, item);
    // A failed rename rolls back every item: the renamed ones get their old copies back, the
    // others still hold their installed files.
    if (!platform::RenamePath(target + kNewCopySuffix, target)) {
      LogUpdate("install: cannot put " + item.name + " in place; the previous files come back");
      RollBack(dir, journal);
      return InstallOutcome::kFailed;
    }
  }
  // The old copies and the journal stay until ConfirmInstall or RollBackInstall.
  return InstallOutcome::kInstalled;
}

void ConfirmInstall(const std::string& dir) {
  // Without a readable journal nothing happens.
  if (auto journal = ReadJournal(dir)) Confirm(dir, std::move(*journal));
}

void RollBackInstall(const std::string& dir) {
  // Without a readable journal nothing happens.
  if (auto journal = ReadJournal(dir)) RollBack(dir, *journal);
}

void RecoverInterruptedInstall(const std::string& dir) {
  auto journal = ReadJournal(dir);
  if (!journal) return;
  // Only "confirmed" leads forward; "preparing", "committing" and any other phase text are rolled
  // back.
  if (journal->phase == "confirmed") {
    LogUpdate("recovery: finishing a confirmed install");
    Confirm(dir, std::move(*journal));
  } else {
    LogUpdate("recovery: an install was interrupted; the previous files come back");
    RollBack(dir, *journal);
  }
}

}  // namespace updater
