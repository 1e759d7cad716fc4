// SPDX-License-Identifier: MIT
// The store's own small XML text helpers (it shares no code with the suite,
// so that it tests the suite's clients honestly).
#ifndef VELLUM_TOOLS_STORE_XML_TEXT_H_
#define VELLUM_TOOLS_STORE_XML_TEXT_H_

#include <string>
#include <string_view>

namespace store {

// "&", "<", ">" and the double quote as entities.
std::string EscapeXml(std::string_view text);
// The five predefined entities back to characters; others stay as written.
std::string UnescapeXml(std::string_view text);

}  // namespace store

#endif  // VELLUM_TOOLS_STORE_XML_TEXT_H_
