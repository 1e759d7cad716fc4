// SPDX-License-Identifier: MIT
#include "platform/prompt.h"

#include <cstdio>
#include <string>

#include "platform/code_page.h"

namespace platform {
namespace {

// UTF-8 without carriage returns, which would overwrite the line on a terminal.
std::string ForTerminal(const std::string& text) {
  // Keeps the unconverted text when conversion from the system code page fails.
  std::string out = ConvertCodePage(text, SystemCodePage(), kCodePageUtf8).value_or(text);
  std::erase(out, '\r');
  return out;
}

const char* AnswerName(PromptAnswer answer) {
  switch (answer) {
    case PromptAnswer::kOk: return "OK";
    case PromptAnswer::kCancel: return "Cancel";
    case PromptAnswer::kRetry: return "Retry";
    case PromptAnswer::kYes: return "Yes";
    case PromptAnswer::kNo: return "No";
  }
  // A value outside the listed answers prints "?".
  return "?";
}

}  // namespace

PromptAnswer TerminalPrompter::Show(const Prompt& prompt) {
  std::string message = "[";
  // With caption "Setup", text "Try again?" and default kRetry, this prints "[Setup] Try again? ->
  // Retry".
  message += ForTerminal(prompt.caption) + "] " + ForTerminal(prompt.text) + " -> " +
             AnswerName(prompt.default_answer) + "\n";
  fputs(message.c_str(), stderr);
  fflush(stderr);
  // Nothing is read from the terminal and the buttons are not used; the default answer is returned
  // at once.
  return prompt.default_answer;
}

}  // namespace platform
