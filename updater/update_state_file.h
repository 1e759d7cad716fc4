// SPDX-License-Identifier: MIT
// "Updater/update.xml", the record of what is staged: an 8-bit text with CR LF
// line ends, no indentation and the values written as they are.
#ifndef VELLUM_UPDATER_UPDATE_STATE_FILE_H_
#define VELLUM_UPDATER_UPDATE_STATE_FILE_H_

#include <string>
#include <vector>

#include "updater/update_list.h"

namespace updater {

std::string UpdateStateText(const std::vector<UpdateEntry>& entries);

}  // namespace updater

#endif  // VELLUM_UPDATER_UPDATE_STATE_FILE_H_
