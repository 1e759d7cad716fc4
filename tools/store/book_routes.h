// SPDX-License-Identifier: MIT
// GET /books/<name>: the files of the store's folder (the containers), with
// byte ranges, validators and the fault plans of StoreState applied.
#ifndef VELLUM_TOOLS_STORE_BOOK_ROUTES_H_
#define VELLUM_TOOLS_STORE_BOOK_ROUTES_H_

#include <httplib.h>

#include "tools/store/store_state.h"

namespace store {

// REQUIRES: `state` outlives `server`'s listening.
void AddBookRoutes(httplib::Server& server, StoreState& state);

// Answers a GET for the file at `path` as the book routes do: byte ranges,
// validators and `plan` applied, and one log entry starting with `line`.
void ServeFile(StoreState& state, const httplib::Request& req, httplib::Response& res,
               const std::string& path, const FaultPlan& plan, const std::string& line);

// A name the store serves: letters, digits, "-", "_", ".", "{", "}", not
// starting with "."; so no request reaches outside the folder.
bool IsServableName(const std::string& name);

}  // namespace store

#endif  // VELLUM_TOOLS_STORE_BOOK_ROUTES_H_
