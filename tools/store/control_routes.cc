// SPDX-License-Identifier: MIT
#include "tools/store/control_routes.h"

namespace store {

void AddControlRoutes(httplib::Server& server, StoreState& state) {
  server.Get("/control/fault", [&state](const httplib::Request& req, httplib::Response& res) {
    FaultPlan plan;
    std::string book, error;
    // Options apply in query order, so a repeated option keeps its last value; without a "book"
    // parameter `book` stays empty when passed to SetPlan.
    for (const auto& [name, value] : req.params) {
      if (name == "book") {
        book = value;
      } else if (!SetFaultOption(&plan, name, value, &error)) {
        // The first bad option answers 400 before SetPlan, so the book's existing plan is left as
        // it was.
        res.status = 400;
        res.set_content(error + "\n", "text/plain");
        return;
      }
    }
    state.SetPlan(book, plan);
    res.set_content("OK", "text/plain");
  });
  server.Get("/control/reset", [&state](const httplib::Request&, httplib::Response& res) {
    state.Reset();
    res.set_content("OK", "text/plain");
  });
  server.Get("/control/log", [&state](const httplib::Request&, httplib::Response& res) {
    res.set_content(state.LogText(), "text/plain");
  });
}

}  // namespace store
