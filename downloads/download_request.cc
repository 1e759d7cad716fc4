// SPDX-License-Identifier: MIT
#include "downloads/download_request.h"

#include "common/codecs.h"
#include "common/xml_dom_document.h"

namespace downloads {

// Fetches the store's answer with the caller's user id appended, lets the answer's root uid
// attribute replace that id, and keeps only the text before the first comma. The answer is then
// queued in the center. The failure report fires when the user ends up empty or the center adds
// nothing.
void RequestDownload(const std::string& address, const std::string& user_id,
                     DownloadCenter* center, const DownloadRequestServices& services) {
  std::string user = user_id;
  std::string url = address + "&uid=" + common::UrlEncodeForm(user);
  std::string answer = services.fetch(url);
  common::XmlDomDocument doc;
  if (doc.SetText(answer) && doc.NextElement()) {
    std::string from_store = doc.Attribute("uid");
    if (!from_store.empty()) user = from_store;
  }
  // "FromStore,Other" becomes "FromStore"; with no comma, find gives npos and the whole id is
  // kept.
  user = user.substr(0, user.find(','));
  std::vector<std::string> already_here;
  bool added = !user.empty() && center->QueueFromAnswer(user, answer, &already_here);
  if (!added) services.report_failure(url);
  if (added && !already_here.empty() && services.report_already_here)
    services.report_already_here(already_here);
}

}  // namespace downloads
