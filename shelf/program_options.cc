// SPDX-License-Identifier: MIT
#include "shelf/program_options.h"

namespace shelf {
namespace {

// Answers the options the program handles by itself, before anything is started. A scan of every
// argument for help or version wins over everything else. Only when neither is present are the
// remaining dash-prefixed arguments refused. kUsage is the fixed help text printed for -h and
// --help.
constexpr char kUsage[] =
    "Usage: VelShelf [PATH... | vellums://ADDRESS | exit | /autorun | /onlyread | /frmreader]\n"
    "\n"
    "Runs the Vellum bookshelf: one shelf per user and installation, with its\n"
    "command server on 127.0.0.1 (the address is printed at start). A later\n"
    "start hands its command line to the running shelf and prints what came of it.\n"
    "\n"
    "  PATH...            import these book containers, or the \".vellum\" files\n"
    "                     in these folders and their sub-folders\n"
    "  vellums://ADDRESS  ask the store for the books this address names\n"
    "  exit               close the running shelf\n"
    "  /autorun           start for the user who last used the shelf\n"
    "  /onlyread          start read-only for that user\n"
    "  /frmreader         started by the reader\n"
    "  -h, --help         print this help and end\n"
    "  --version          print the version and end\n"
    "\n"
    "Environment: VELLUM_HOME moves the whole installation (settings, library,\n"
    "books and per-user files) below one folder; VELLUM_FIRST_PORT is the first\n"
    "port the command server tries.\n";

}  // namespace

std::optional<int> AnswerProgramOptions(const std::vector<std::string>& arguments,
                                        std::string_view version, std::ostream& out,
                                        std::ostream& err) {
  // Help and version are looked for across all arguments first, so {"--bogus", "--help"} prints
  // the help and returns 0 instead of refusing --bogus.
  for (const std::string& argument : arguments) {
    if (argument == "-h" || argument == "--help") {
      out << kUsage;
      return 0;
    }
    if (argument == "--version") {
      out << "VelShelf " << version << "\n";
      return 0;
    }
  }
  for (const std::string& argument : arguments) {
    // A lone "-" has size 1 and falls through to the shelf; "-x" has size 2 and is refused.
    if (argument.size() > 1 && argument[0] == '-') {
      err << "VelShelf: unknown option '" << argument
          << "'; nothing was started (VelShelf --help lists what it takes)\n";
      // 2 marks a refused option, apart from the 0 of answered help or version.
      return 2;
    }
  }
  return std::nullopt;
}

}  // namespace shelf
