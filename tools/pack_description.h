// SPDX-License-Identifier: MIT
// Reads what vellum-pack needs to build a container: a small XML description
// of the book, and the folder whose files become the book's files.
//
// The description, in UTF-8:
//
//   <book id="B-0001" version="1.0" DefaultLanguage="cn" DefaultCategoryID="c-novels"
//         StreamFlag="false" ModifyTime="1700000000" contents="Contents.xml">
//     <bookinfo language="cn" cx="600" cy="800">
//       <title>...</title> <author>...</author>   (also seriestitle, volume,
//           country, issuer, translator, copyright, keywords, description)
//       <Category name="Store" id="c-root" type="">   (the category tree,
//         <Category name="Novels" id="c-novels"/>     copied as it stands)
//       </Category>
//       <cover kind="spine1" src="covers/spine.jpg"/> (spine1, thumb,
//     </bookinfo>                                       frontcover, backcover)
//   </book>
//
// Only `id` is required. ModifyTime defaults to the time of packing; cover
// `src` paths are taken from the description's folder. `contents`, when
// given, must name one of the packed files.
//
// Stateless; thread-safe.
#ifndef VELLUM_TOOLS_PACK_DESCRIPTION_H_
#define VELLUM_TOOLS_PACK_DESCRIPTION_H_

#include <string>

#include "tools/book_packer.h"

namespace tools {

// Fills `book` (all but its files) from the description text. `base_folder`
// is where cover paths start. False with `*error` set when the text is not a
// description or names an id or language that cannot be used in file names.
bool ParsePackDescription(const std::string& text, const std::string& base_folder,
                          BookPackage* book, std::string* error);

// Adds every regular file below `folder` to `book->files`, in byte order of
// their paths, named with "\\" between folders. Links are skipped. False with
// `*error` set when the folder or a file cannot be read, or the book would
// not fit in a container.
bool AddFolderFiles(const std::string& folder, BookPackage* book, std::string* error);

// The checks that need both halves: the contents document is among the files.
bool CheckPackage(const BookPackage& book, std::string* error);

}  // namespace tools

#endif  // VELLUM_TOOLS_PACK_DESCRIPTION_H_
