// SPDX-License-Identifier: MIT
// The language code that picks a book's title: the code the store writes in
// a bookinfo's `language`, for the user's locale. Simplified Chinese (China)
// gives "cn"; Chinese of Taiwan, Hong Kong, Singapore and Macau "tw"; English
// of the United States, Britain, Australia, Canada, New Zealand, Ireland,
// South Africa, Jamaica, Belize and Trinidad "en"; Japanese "ja"; any other
// "default". The POSIX locale ("C", none set) is American English. Pure.
#ifndef VELLUM_READER_BOOK_LANGUAGE_H_
#define VELLUM_READER_BOOK_LANGUAGE_H_

#include <string>
#include <string_view>

namespace reader {

// `locale` as the system names it: "zh_CN.UTF-8", "en_GB", "C".
std::string BookLanguageCode(std::string_view locale);

}  // namespace reader

#endif  // VELLUM_READER_BOOK_LANGUAGE_H_
