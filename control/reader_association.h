// SPDX-License-Identifier: MIT
// Registers a reader program as the handler of ".vellum" files and of
// "velonline://" addresses, with the same entries the reader writes for
// itself. Thread-safe.
#ifndef VELLUM_CONTROL_READER_ASSOCIATION_H_
#define VELLUM_CONTROL_READER_ASSOCIATION_H_

#include <string>

namespace control {

// Writes the entries in order and stops at the first write that fails; false
// then. Callers ignore failures: registration is best effort.
bool RegisterReaderAssociation(const std::string& program_path);

}  // namespace control

#endif  // VELLUM_CONTROL_READER_ASSOCIATION_H_
