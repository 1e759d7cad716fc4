// SPDX-License-Identifier: MIT
#include "updater/update_state_file.h"

namespace updater {

// Builds the whole document in memory; FileNum is the number of entries, and names, URLs, versions
// and dates are inserted without escaping.
std::string UpdateStateText(const std::vector<UpdateEntry>& entries) {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<root>\r\n";
  text += "<FileList FileNum=\"" + std::to_string(entries.size()) + "\">\r\n";
  for (const UpdateEntry& entry : entries) {
    text += "<FileInfo>\r\n";
    text += "<Name>" + entry.name + "</Name>\r\n";
    text += "<Url>" + entry.url + "</Url>\r\n";
    text += "<Version>" + entry.version + "</Version>\r\n";
    text += "<LastUpdate>" + entry.last_update + "</LastUpdate>\r\n";
    text += "<CheckSum>" + std::to_string(entry.checksum) + "</CheckSum>\r\n";
    // The spaces around TRUE and FALSE are part of the written value.
    text += entry.downloaded ? "<DownloadStatus> TRUE </DownloadStatus>\r\n"
                             : "<DownloadStatus> FALSE </DownloadStatus>\r\n";
    text += "</FileInfo>\r\n";
  }
  text += "</FileList>\r\n</root>\r\n";
  return text;
}

}  // namespace updater
