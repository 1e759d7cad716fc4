// SPDX-License-Identifier: MIT
#include "tools/store/account_routes.h"

#include <chrono>
#include <thread>

#include "tools/store/xml_text.h"

namespace store {
namespace {

constexpr char kXml[] = "text/xml; charset=utf-8";
constexpr char kHtml[] = "text/html; charset=utf-8";

std::string Element(const char* name, const std::string& value) {
  return std::string("<") + name + ">" + EscapeXml(value) + "</" + name + ">";
}

std::string Answer(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + body;
}

std::string SignedIn(const StoreMember& m, const std::string& token, bool with_token) {
  std::string body = "<UserInfo>" + Element("Result", "0");
  if (with_token) body += Element("token", token);
  body += Element("uid", m.uid) + Element("nid", m.nid) +
          Element("Integral", std::to_string(m.points)) +
          Element("Balance", std::to_string(m.balance)) +
          Element("BuyListCount", std::to_string(m.books)) + Element("Hires", m.hires) +
          Element("Email", m.email) + Element("MyImg", m.my_image) + "</UserInfo>";
  return Answer(body);
}

std::string Param(const httplib::Request& req, const char* name) {
  return req.has_param(name) ? req.get_param_value(name) : std::string();
}

void Sleep(const StoreState& state, int ms) {
  for (int waited = 0; waited < ms && !state.stopping(); waited += 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void TokenService(StoreState& state, AccountBook& accounts, const httplib::Request& req,
                  httplib::Response& res) {
  std::string fault = accounts.fault();
  state.Log(req.method + " " + req.path + " fault=" + (fault.empty() ? "-" : fault));
  if (fault == "slow") Sleep(state, 3000);
  if (fault == "not-xml") return res.set_content("Service Unavailable", "text/plain");
  if (fault == "empty") return res.set_content("", kXml);
  if (fault == "no-userinfo")
    return res.set_content(Answer("<Answer><Result>0</Result></Answer>"), kXml);
  if (fault == "busy")
    return res.set_content(Answer("<UserInfo><Result>5</Result></UserInfo>"), kXml);
  if (fault == "minus-one")
    return res.set_content(Answer("<UserInfo><Result>-1</Result></UserInfo>"), kXml);

  std::optional<StoreMember> member;
  std::string token = Param(req, "Token");
  if (token.empty()) token = Param(req, "token");
  if (!token.empty())
    member = accounts.ByToken(token);
  else
    member = accounts.Check(Param(req, "uid"), Param(req, "pwd"));
  if (!member) return res.set_content(Answer("<UserInfo><Result>1</Result></UserInfo>"), kXml);
  if (fault == "no-result")
    return res.set_content(Answer("<UserInfo>" + Element("nid", member->nid) + "</UserInfo>"),
                           kXml);
  if (fault == "other-user") member->uid = "someone-else";
  // Tokens of some stores hold characters that an address must encode.
  std::string issued = accounts.IssueToken(member->uid, fault == "odd-token" ? "+/= &%" : "");
  res.set_content(SignedIn(*member, issued, fault != "no-token"), kXml);
}

std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + EscapeXml(title) +
         "</title></head><body>" + body + "</body></html>";
}

// Inside a program's sign-in page, the other-server pages tell the page
// where they go, since it cannot watch a frame of another site.
const char kTellParent[] =
    "<script>function tell(m) { if (parent !== window) parent.postMessage(m, '*'); }"
    "tell({navigate: location.href});"
    "document.addEventListener('click', function (e) {"
    "  var a = e.target.closest('a'); if (!a) return;"
    "  if (a.id === 'OnReturn') { e.preventDefault(); tell({click: 'OnReturn'}); }"
    "  else if (parent !== window) { e.preventDefault(); tell({navigate: a.href});"
    "    if (a.href.indexOf('vellums:') !== 0) location.href = a.href; }"
    "});</script>";

const char kOtherForm[] =
    "<h1>Members of other servers</h1>"
    "<form id=\"OtherForm\" method=\"post\" action=\"/OrtherLogin.aspx\">"
    "<input type=\"hidden\" name=\"do\" value=\"login\">"
    "<label>User ID <input id=\"OtherUid\" name=\"uid\"></label>"
    "<label>Password <input id=\"OtherPwd\" name=\"pwd\" type=\"password\"></label>"
    "<button id=\"OtherSubmit\" type=\"submit\">Sign in</button></form>"
    "<p><a id=\"OnReturn\" href=\"#\">Back to the sign-in form</a> "
    "<a id=\"Leave\" href=\"/OrtherLogin.aspx?do=exit\">Leave</a></p>";

std::string OtherPage(const std::string& title, const std::string& body) {
  return Page(title, kTellParent + body);
}

void OtherLogin(StoreState& state, AccountBook& accounts, const httplib::Request& req,
                httplib::Response& res) {
  std::string action = Param(req, "do");
  state.Log(req.method + " " + req.path + " do=" + action);
  if (action == "exit") return res.set_content(OtherPage("Goodbye", "<p>Goodbye.</p>"), kHtml);
  if (action != "login") return res.set_content(OtherPage("Other servers", kOtherForm), kHtml);
  auto member = accounts.Check(Param(req, "uid"), Param(req, "pwd"));
  if (!member)
    return res.set_content(
        OtherPage("Other servers", "<p id=\"OtherError\">Wrong user ID or password.</p>" +
                                  std::string(kOtherForm)),
        kHtml);
  std::string target = "vellums://dologon/" + req.get_header_value("Host") +
                       "/login/GetUserToken.aspx?token=" + accounts.IssueToken(member->uid);
  res.set_content(
      OtherPage("Signed in",
                "<p>Signed in as " + EscapeXml(member->uid) + ".</p><p><a id=\"dologon\" href=\"" +
                    target +
                    "\">Continue</a></p><script>if (parent !== window) tell({navigate: \"" +
                    target + "\"}); else location.href = \"" + target + "\";</script>"),
      kHtml);
}

int Number(const httplib::Request& req, const char* name) {
  return std::atoi(Param(req, name).c_str());
}

}  // namespace

void AddAccountRoutes(httplib::Server& server, StoreState& state, AccountBook& accounts) {
  auto token = [&state, &accounts](const httplib::Request& req, httplib::Response& res) {
    TokenService(state, accounts, req, res);
  };
  server.Get("/login/GetUserToken.aspx", token);
  server.Post("/login/GetUserToken.aspx", token);
  server.Get("/login/register.aspx", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(Page("Sign up", "<p id=\"Register\">Sign up " +
                                        EscapeXml(Param(req, "LogonValue")) + "</p>"),
                    kHtml);
  });
  server.Get("/login/FindPassword.aspx", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(Page("Forgotten password", "<p>Ask the store.</p>"), kHtml);
  });
  auto other = [&state, &accounts](const httplib::Request& req, httplib::Response& res) {
    OtherLogin(state, accounts, req, res);
  };
  server.Get("/OrtherLogin.aspx", other);
  server.Post("/OrtherLogin.aspx", other);
  server.Post("/webvellum/clientfunc/clientupdate/GetClientDataLog.aspx",
              [&state, &accounts](const httplib::Request& req, httplib::Response& res) {
                state.Log("POST " + req.path);
                accounts.AddUsageReport(req.body);
                res.set_content("OK", "text/plain");
              });

  // The store's messages for a signed-in member's shelf.
  server.Get("/login/ClientMsg.aspx", [&state, &accounts](const httplib::Request& req,
                                                           httplib::Response& res) {
    state.Log("GET " + req.path);
    std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><root>";
    if (accounts.ByToken(Param(req, "token"))) {
      for (const auto& [text, url] : accounts.ClientMessages()) {
        body += "<msgitem><msgtext>" + EscapeXml(text) + "</msgtext><url>" + EscapeXml(url) +
                "</url></msgitem>";
      }
    }
    res.set_content(body + "</root>", "text/xml");
  });
  server.Get("/control/client-message",
             [&accounts](const httplib::Request& req, httplib::Response& res) {
               accounts.AddClientMessage(Param(req, "text"), Param(req, "url"));
               res.set_content("OK", "text/plain");
             });

  server.Get("/control/member", [&accounts](const httplib::Request& req, httplib::Response& res) {
    StoreMember m;
    m.uid = Param(req, "uid");
    m.password = Param(req, "pwd");
    m.nid = Param(req, "nid");
    m.hires = Param(req, "hires");
    m.email = Param(req, "email");
    m.my_image = Param(req, "img");
    m.points = Number(req, "points");
    m.balance = Number(req, "balance");
    m.books = Number(req, "books");
    if (m.uid.empty()) {
      res.status = 400;
      return res.set_content("uid is required\n", "text/plain");
    }
    accounts.Put(m);
    res.set_content("OK", "text/plain");
  });
  server.Get("/control/account-fault",
             [&accounts](const httplib::Request& req, httplib::Response& res) {
               accounts.set_fault(Param(req, "mode"));
               res.set_content("OK", "text/plain");
             });
  server.Get("/control/expire-tokens",
             [&accounts](const httplib::Request&, httplib::Response& res) {
               accounts.ExpireTokens();
               res.set_content("OK", "text/plain");
             });
  server.Get("/control/usage", [&accounts](const httplib::Request&, httplib::Response& res) {
    std::string text;
    for (const std::string& body : accounts.UsageReports()) text += body + "\n";
    res.set_content(text, "text/plain");
  });
}

}  // namespace store
