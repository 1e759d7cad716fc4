// SPDX-License-Identifier: MIT
#include "library/search_condition.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/sql_buffer.h"

namespace library {

namespace {

// The columns a condition or an order may name; references are matched with ASCII case folded and
// replaced by these spellings, so the SQL never carries the user's own text for a name.
constexpr std::array<std::string_view, 12> kBookInfoColumns = {
    "id",     "language", "seriestitle", "title",     "volume",   "author",
    "country", "issuer",  "translator",  "copyright", "keywords", "description"};
// "id" is in both lists, so a bare "id" is ambiguous and must be written with its table.
constexpr std::array<std::string_view, 8> kVellumsColumns = {
    "uid", "id", "type", "parentid", "name", "readonly", "isdeleted", "createTime"};

// Folds only 'A' to 'Z' (adding 32 gives the lower case); every other byte must be equal as it is.
bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Returns the list's own spelling, e.g. "TITLE" gives "title".
template <size_t N>
std::optional<std::string_view> FindColumn(const std::array<std::string_view, N>& columns,
                                           std::string_view name) {
  for (std::string_view column : columns) {
    if (SameWord(column, name)) return column;
  }
  return std::nullopt;
}

// The column's SQL spelling, or nullopt when the reference is unknown or
// ambiguous.
std::optional<std::string> ResolveColumn(std::string_view reference) {
  // A qualified reference, e.g. "BookInfo.Title", gives "bookinfo.title"; an unknown table or a
  // column missing from that table's list gives nullopt.
  const size_t dot = reference.find('.');
  if (dot != std::string_view::npos) {
    const std::string_view table = reference.substr(0, dot);
    const std::string_view name = reference.substr(dot + 1);
    std::optional<std::string_view> column;
    if (SameWord(table, "bookinfo")) column = FindColumn(kBookInfoColumns, name);
    if (SameWord(table, "vellums")) column = FindColumn(kVellumsColumns, name);
    if (!column) return std::nullopt;
    return std::string(SameWord(table, "bookinfo") ? "bookinfo." : "vellums.") +
           std::string(*column);
  }
  // An unqualified name must be in exactly one list: "name" gives "name", "id" gives nullopt.
  const auto in_bookinfo = FindColumn(kBookInfoColumns, reference);
  const auto in_vellums = FindColumn(kVellumsColumns, reference);
  if (in_bookinfo && in_vellums) return std::nullopt;
  if (in_bookinfo) return std::string(*in_bookinfo);
  if (in_vellums) return std::string(*in_vellums);
  return std::nullopt;
}

// kEnd is appended once after the last token, so the parser can always look at the current token
// without checking the size.
enum class Kind { kEnd, kWord, kText, kNumber, kOperator, kOpen, kClose, kComma };

struct Token {
  Kind kind;
  std::string text;  // a word or operator as written; a text literal decoded
};

// '_' counts as a letter, so a word may begin with it.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Splits the text into tokens; nullopt at any character outside the language.
std::optional<std::vector<Token>> Tokenize(std::string_view text) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (IsLetter(c)) {
      size_t end = i;
      const auto word_end = [&](size_t from) {
        while (from < text.size() && (IsLetter(text[from]) || IsDigit(text[from]))) ++from;
        return from;
      };
      end = word_end(i);
      // A word may carry one dotted part, so "bookinfo.title" is one token; after "a.1" the word
      // stops at "a" and the '.' then fails as an unknown character.
      if (end + 1 < text.size() && text[end] == '.' && IsLetter(text[end + 1])) end = word_end(end + 1);
      tokens.push_back({Kind::kWord, std::string(text.substr(i, end - i))});
      i = end;
    } else if (IsDigit(c) || (c == '-' && i + 1 < text.size() && IsDigit(text[i + 1]))) {
      // A '-' directly before a digit starts a number, so "-5" is one token; the scan resumes
      // after the first character.
      size_t end = i + 1;
      while (end < text.size() && IsDigit(text[end])) ++end;
      // A fraction needs a digit after the point: "1.5" is one number, while "1." is refused by
      // the check that follows.
      if (end + 1 < text.size() && text[end] == '.' && IsDigit(text[end + 1])) {
        end += 2;
        while (end < text.size() && IsDigit(text[end])) ++end;
      }
      // "12abc" is neither a number nor a word.
      if (end < text.size() && (IsLetter(text[end]) || text[end] == '.')) return std::nullopt;
      tokens.push_back({Kind::kNumber, std::string(text.substr(i, end - i))});
      i = end;
    } else if (c == '\'') {
      // Inside quotes a doubled quote stands for one, e.g. 'it''s' gives it's; the value is kept
      // decoded and quoted again when it is written out.
      std::string value;
      for (++i;; ++i) {
        if (i >= text.size()) return std::nullopt;  // unbalanced quote
        if (text[i] == '\'') {
          if (i + 1 < text.size() && text[i + 1] == '\'') {
            value += '\'';
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          value += text[i];
        }
      }
      tokens.push_back({Kind::kText, std::move(value)});
    } else if (c == '(' || c == ')' || c == ',') {
      tokens.push_back({c == '(' ? Kind::kOpen : c == ')' ? Kind::kClose : Kind::kComma, {}});
      ++i;
    } else {
      // The two-character operators come first so that "<=" is not read as "<" followed by "=".
      static constexpr std::string_view kOperators[] = {"==", "!=", "<>", "<=", ">=",
                                                        "=",  "<",  ">"};
      bool matched = false;
      for (std::string_view op : kOperators) {
        if (text.substr(i, op.size()) == op) {
          tokens.push_back({Kind::kOperator, std::string(op)});
          i += op.size();
          matched = true;
          break;
        }
      }
      if (!matched) return std::nullopt;
    }
  }
  tokens.push_back({Kind::kEnd, {}});
  return tokens;
}

// Keywords are words compared with case folded, so "Like" and "AND" are accepted.
bool IsKeyword(const Token& token, std::string_view keyword) {
  return token.kind == Kind::kWord && SameWord(token.text, keyword);
}

// The columns the text index holds.
constexpr std::array<std::string_view, 9> kIndexedColumns = {
    "seriestitle", "title",     "author",   "country",    "issuer",
    "translator",  "copyright", "keywords", "description"};

// The index query that finds every text a LIKE pattern matches, in `column`:
// each run of three characters or more without a wildcard, as a phrase of
// trigrams, all of them; "" when there is no such run.
std::string IndexQuery(std::string_view column, std::string_view pattern) {
  // Example: column "title" and pattern "ab%cde_f" give the runs "ab", "cde" and "f", of which
  // only "cde" is long enough, so the result is title : ("cde").
  std::string phrases;
  size_t start = 0;
  // The loop runs to one past the end so that the last run is closed by the end of the pattern as
  // well as by a wildcard.
  for (size_t i = 0; i <= pattern.size(); ++i) {
    if (i < pattern.size() && pattern[i] != '%' && pattern[i] != '_') continue;
    const std::string_view run = pattern.substr(start, i - start);
    start = i + 1;
    // Counted by the first byte of each UTF-8 character.
    const auto characters = std::count_if(run.begin(), run.end(), [](char c) {
      // Continuation bytes (10xxxxxx) are not counted, so "月亮河", nine bytes, counts as three
      // characters.
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    // A run shorter than three characters gives no trigram and does not narrow the search; the
    // LIKE itself still checks it.
    if (characters < 3) continue;
    if (!phrases.empty()) phrases += " AND ";
    phrases += '"';
    for (const char c : run) {
      phrases += c;
      // A double quote inside the phrase is doubled so that it cannot end the phrase.
      if (c == '"') phrases += '"';
    }
    phrases += '"';
  }
  return phrases.empty() ? std::string() : std::string(column) + " : (" + phrases + ")";
}

// A query of the text index whose rows hold every record that may meet a
// part of a condition; empty when the part may hold for any record.
struct Found {
  std::string query;
};

// Both sides are parenthesised so that each query keeps its own grouping inside the combined one.
Found Combine(const Found& a, const Found& b, std::string_view op) {
  return {"(" + a.query + ") " + std::string(op) + " (" + b.query + ")"};
}

// Parses by recursive descent: a condition is terms joined by OR, a term is factors joined by AND,
// and a factor is NOT factor, a parenthesised condition or one comparison. The SQL text and the
// index query are built in the same pass.
class ConditionCompiler {
 public:
  explicit ConditionCompiler(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  const ConditionColumns& columns() const { return columns_; }

  // `found`: the ids that may meet the condition (see Found).
  std::optional<std::string> Compile(std::string* found) {
    std::string sql;
    Found candidates;
    // Every token must be used; text left over, e.g. a stray ")", fails the whole condition.
    if (!Condition(&sql, &candidates, 0) || Peek().kind != Kind::kEnd) return std::nullopt;
    found->clear();
    // With no narrowing query, found stays empty and every record is a candidate.
    if (!candidates.query.empty()) {
      common::SqlBuffer select;
      *found = select.format(
          "select rowid as key from booktext.bookinfotext where bookinfotext match %Q",
          candidates.query);
    }
    return sql;
  }

 private:
  const Token& Peek() const { return tokens_[pos_]; }
  // Never moves past the last token, kEnd, so a parse that runs out keeps receiving kEnd and fails
  // without reading past the vector.
  const Token& Take() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }

  // Any record may meet an OR whose every part is not narrowed.
  bool Condition(std::string* sql, Found* found, int depth) {
    if (!Term(sql, found, depth)) return false;
    while (IsKeyword(Peek(), "or")) {
      Take();
      *sql += " OR ";
      Found other;
      if (!Term(sql, &other, depth)) return false;
      *found = found->query.empty() || other.query.empty() ? Found{} : Combine(*found, other, "OR");
    }
    return true;
  }

  bool Term(std::string* sql, Found* found, int depth) {
    if (!Factor(sql, found, depth)) return false;
    while (IsKeyword(Peek(), "and")) {
      Take();
      *sql += " AND ";
      Found other;
      if (!Factor(sql, &other, depth)) return false;
      // An AND is narrowed by any of its parts: an unnarrowed side leaves the other's query as it
      // is.
      if (found->query.empty()) *found = std::move(other);
      else if (!other.query.empty()) *found = Combine(*found, other, "AND");
    }
    return true;
  }

  bool Factor(std::string* sql, Found* found, int depth) {
    // Bounds the nesting of NOT and parentheses, and with it the recursion depth, by
    // kMaxSearchNesting.
    if (depth >= kMaxSearchNesting) return false;
    if (IsKeyword(Peek(), "not")) {
      Take();
      *sql += "NOT ";
      Found ignored;  // a record outside a set may be anywhere
      return Factor(sql, &ignored, depth + 1);
    }
    if (Peek().kind == Kind::kOpen) {
      Take();
      *sql += "(";
      if (!Condition(sql, found, depth + 1) || Take().kind != Kind::kClose) return false;
      *sql += ")";
      return true;
    }
    return Comparison(sql, found);
  }

  bool Comparison(std::string* sql, Found* found) {
    const Token& column_token = Take();
    if (column_token.kind != Kind::kWord) return false;
    const std::optional<std::string> column = ResolveColumn(column_token.text);
    if (!column) return false;
    // Records which tables the condition needs: a bookinfo column sets records, uid sets owner,
    // and any other vellums column sets entries.
    if (column->starts_with("bookinfo.") || FindColumn(kBookInfoColumns, *column))
      columns_.records = true;
    else if (*column == "uid" || *column == "vellums.uid")
      columns_.owner = true;
    else
      columns_.entries = true;
    std::string op;
    if (Peek().kind == Kind::kOperator) {
      op = Take().text;
    } else if (IsKeyword(Peek(), "like")) {
      Take();
      op = "LIKE";
    } else if (IsKeyword(Peek(), "not")) {
      Take();
      // After "not" only "like" is accepted, as in "title not like '%a%'".
      if (!IsKeyword(Take(), "like")) return false;
      op = "NOT LIKE";
    } else {
      return false;
    }
    // The right side must be a text or a number; a column there is refused.
    const Token& literal = Take();
    std::string value;
    if (literal.kind == Kind::kText) {
      common::SqlBuffer quoted;
      value = quoted.format("%Q", literal.text);
      // A text equal to the value is also LIKE it, taken as a pattern.
      const std::string_view name = std::string_view(*column).substr(column->find('.') + 1);
      // Only LIKE, = and == narrow the search; NOT LIKE, != and the orderings may hold for records
      // the index query would not return, and vellums columns are not in the index.
      if ((op == "LIKE" || op == "=" || op == "==") && !column->starts_with("vellums.") &&
          FindColumn(kIndexedColumns, name))
        found->query = IndexQuery(name, literal.text);
    } else if (literal.kind == Kind::kNumber) {
      value = literal.text;  // digits, an optional sign and point only
    } else {
      return false;
    }
    *sql += *column + " " + op + " " + value;
    return true;
  }

  std::vector<Token> tokens_;
  size_t pos_ = 0;
  ConditionColumns columns_;
};

}  // namespace

bool IsSearchColumn(std::string_view name) {
  // The whole text must be one column reference.
  const auto tokens = Tokenize(name);
  // Two tokens mean one word and kEnd: "title" passes, "title asc" does not.
  return tokens && tokens->size() == 2 && (*tokens)[0].kind == Kind::kWord &&
         ResolveColumn((*tokens)[0].text).has_value();
}

std::optional<std::string> CompileSearchCondition(std::string_view text,
                                                  ConditionColumns* columns,
                                                  std::string* candidates) {
  // Overlong texts are refused before any tokenizing.
  if (text.size() > kMaxSearchText) return std::nullopt;
  std::optional<std::vector<Token>> tokens = Tokenize(text);
  if (!tokens) return std::nullopt;
  ConditionCompiler compiler(std::move(*tokens));
  std::string found;
  std::optional<std::string> sql = compiler.Compile(&found);
  // The columns are written even when compiling fails.
  if (columns) *columns = compiler.columns();
  // Candidates are cleared on failure, so an old value never survives.
  if (candidates) *candidates = sql ? found : std::string();
  return sql;
}

std::optional<std::string> CompileSearchOrder(std::string_view text) {
  if (text.size() > kMaxSearchText) return std::nullopt;
  const std::optional<std::vector<Token>> tokens = Tokenize(text);
  if (!tokens) return std::nullopt;
  std::string sql;
  size_t i = 0;
  while (true) {
    // The list is column [ASC | DESC] separated by commas, e.g. "title desc, volume" gives "title
    // DESC, volume"; empty text fails because its first token is kEnd.
    const Token& column_token = (*tokens)[i++];
    if (column_token.kind != Kind::kWord) return std::nullopt;
    const std::optional<std::string> column = ResolveColumn(column_token.text);
    if (!column) return std::nullopt;
    sql += *column;
    if (IsKeyword((*tokens)[i], "asc") || IsKeyword((*tokens)[i], "desc")) {
      sql += IsKeyword((*tokens)[i], "asc") ? " ASC" : " DESC";
      ++i;
    }
    if ((*tokens)[i].kind == Kind::kEnd) return sql;
    // Reading the next token is always in range: a word is never the last token, since kEnd
    // follows it.
    if ((*tokens)[i++].kind != Kind::kComma) return std::nullopt;
    sql += ", ";
  }
}

}  // namespace library
