// SPDX-License-Identifier: MIT
// The reader's registrations in the machine's class store (the registry's
// classes, SOFTWARE\Classes of the machine hive): the ".vellum" file type,
// its "Vellum.Document" class and the "velonline" address scheme, each
// opened with "\"<program>\" %1" and shown with the program's first icon.
// The writes stop at the first one that fails. Thread-safe.
#ifndef VELLUM_READER_FILE_TYPE_REGISTRATION_H_
#define VELLUM_READER_FILE_TYPE_REGISTRATION_H_

#include <string>

namespace reader {

inline constexpr char kClassesKey[] = "SOFTWARE\\Classes";

// Writes every registration for the program at `program_path`; false when a
// write failed (the later ones are then not written).
bool RegisterReaderFileTypes(const std::string& program_path);

}  // namespace reader

#endif  // VELLUM_READER_FILE_TYPE_REGISTRATION_H_
