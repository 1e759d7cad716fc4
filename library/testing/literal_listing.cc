// SPDX-License-Identifier: MIT
#include "library/testing/literal_listing.h"

#include "common/sql_buffer.h"
#include "common/xml_text_document.h"
#include "library/book_info.h"

namespace library::testing {

std::string LiteralCatalogueFrom(const std::string& user, const std::string& catalogue_id,
                                 const std::string& language) {
  common::SqlBuffer sql;
  // Books in `language` stored with an empty uid that `user` has no veluser row marked read for,
  // newest first, with the id breaking ties.
  if (catalogue_id == "velUnread") {
    return sql.format(
        " from vellums inner join bookinfo on vellums.id = bookinfo.id where vellums.uid='' and "
        "bookinfo.language='%q' and type=1  and isdeleted=0 and vellums.id not in (select id "
        "from veluser where uid='%q' and isread=1) order by vellums.createTime desc, vellums.id ",
        language, user);
  }
  // Books `user` has read, most recently read first, taken from veluser rather than vellums.
  if (catalogue_id == "velRecent") {
    return sql.format(
        " from veluser inner join bookinfo on veluser.id = bookinfo.id where veluser.uid='%q' "
        "and bookinfo.language='%q' and isdeleted=0 and isread=1 order by lastreadtime desc ",
        user, language);
  }
  // Deleted books in `language` for any user, with no type filter.
  if (catalogue_id == "velRecycle") {
    return sql.format(
        " from vellums inner join bookinfo on vellums.id = bookinfo.id where "
        "bookinfo.language='%q' and isdeleted=1 order by vellums.id ",
        language);
  }
  // Matches parentid against the literal "velCustom" and also filters by `user`, unlike the
  // general case below.
  if (catalogue_id == "velCustom") {
    return sql.format(
        "from vellums inner join bookinfo on vellums.id = bookinfo.id where vellums.uid='%q' and "
        "vellums.parentid = '%q' and bookinfo.language='%q' and type=1 and isdeleted=0 order by "
        "vellums.id ",
        user, catalogue_id, language);
  }
  // Any other id is taken as a catalogue: its direct children in `language`, for every user.
  return sql.format(
      "from vellums inner join bookinfo on vellums.id = bookinfo.id where vellums.parentid = "
      "'%q' and bookinfo.language='%q' and type=1 and isdeleted=0 order by vellums.id ",
      catalogue_id, language);
}

std::string LiteralSearchFrom(const std::string& language, const std::string& condition,
                              const std::string& order) {
  common::SqlBuffer quoted;
  // Only the language goes through the buffer's "%q" formatting; `condition` and `order` are
  // pasted in exactly as given.
  const std::string lang = quoted.format("%q", language);
  const std::string head =
      " from vellums inner join bookinfo on vellums.id = bookinfo.id where bookinfo.language='" +
      lang + "'";
  // An order with no condition.
  if (condition.empty() && !order.empty())
    return head + "  and type=1 and isdeleted=0 order by " + order + " ";
  // Both a condition and an order.
  if (!condition.empty() && !order.empty())
    return head + " and type=1  and isdeleted=0 and " + condition + " order by " + order + " ";
  // A condition with no order ends without an order by clause.
  return head + "  and type=1  and isdeleted=0 and " + condition + " ";
}

// The xml is written only when the whole listing succeeds, so on -1 `*xml` keeps whatever it held
// before.
int LiteralListing(common::SqlDatabase& db, const std::string& from, int page_size, int page,
                   std::string* xml) {
  if (page_size < 1 || page < 1) return -1;
  try {
    const int count = db.execScalar(("select count(*) " + from + ";").c_str());
    // Rounds up: count 5 with page_size 2 gives 5 / 2 = 2, and 2 * 2 < 5 raises it to 3 pages.
    int page_count = count / page_size;
    if (page_size * page_count < count) ++page_count;
    common::XmlTextDocument doc;
    doc.SetText("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n");
    doc.AddElement("root");
    doc.EnterElement();
    doc.AddElement("searchinfo");
    doc.SetAttribute("count", count);
    doc.SetAttribute("pagecount", page_count);
    doc.SetAttribute("page", page);
    doc.AddElement("BookList");
    doc.EnterElement();
    // A page past the last still yields a document, with its searchinfo counts and an empty
    // BookList.
    if (count > 0 && page <= page_count) {
      // The offset skips the earlier pages: page 3 of size 2 gives LIMIT 2 OFFSET 4, which is the
      // fifth and sixth rows.
      const std::string rows = "select DISTINCT bookinfo.* " + from + "  LIMIT " +
                               std::to_string(page_size) + " OFFSET " +
                               std::to_string(page_size * (page - 1)) + ";";
      for (common::SqlQuery row = db.execQuery(rows.c_str()); !row.eof(); row.nextRow())
        BookInfo::FromRow(row).AddTo(doc);
    }
    *xml = doc.Text();
    return 1;
  } catch (const common::CppSQLite3Exception&) {
    return -1;
  }
}

}  // namespace library::testing
