// SPDX-License-Identifier: MIT
// The texts of the download list that leave the process: the file
// DownloadFiles.xml in the book folder, the store's download answer it is
// filled from, and the answers to the shelf movie. Pure functions; the
// caller holds whatever lock guards the entries.
//
// Every value written is escaped, ids, dates, sizes and user ids included,
// so that no text from the store can change the documents' structure.
#ifndef VELLUM_DOWNLOADS_DOWNLOAD_LIST_FILE_H_
#define VELLUM_DOWNLOADS_DOWNLOAD_LIST_FILE_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "downloads/download_item.h"

namespace downloads {

inline constexpr char kDownloadListFileName[] = "DownloadFiles.xml";

// The file's text: one <Download> block per queue entry, CR LF line ends.
std::string DownloadListFileText(const std::vector<std::unique_ptr<DownloadItem>>& queue);

// The entries of a list file in order, paused as recorded and with no
// error; an empty list for a text that is missing or not well formed.
// Entries whose id could not be a file name or whose address is not http or
// https are left out.
std::vector<DownloadItem> ParseDownloadListFile(std::string_view text);

// One <Download> of the store's answer; missing children give empty texts.
struct StoreAnswerBook {
  std::string address, book_id, name, publish_date, file_size;
  bool has_address = false;  // a <DownloadUrl> element was there, even an empty one
};

// The books of a store answer in order; std::nullopt when the answer is not
// well formed. The root element may have any name.
std::optional<std::vector<StoreAnswerBook>> ParseStoreAnswer(std::string_view text);

// True for a book id the store may use: it will become part of file names.
bool IsUsableBookId(std::string_view id);
// True for an address the transfers may fetch: http or https.
bool IsUsableAddress(std::string_view address);

}  // namespace downloads

#endif  // VELLUM_DOWNLOADS_DOWNLOAD_LIST_FILE_H_
