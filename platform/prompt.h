// SPDX-License-Identifier: MIT
// Message boxes. Callers ask a Prompter, so the same question can be shown by
// the program's pages, printed on a terminal, or answered by a test's script.
#ifndef VELLUM_PLATFORM_PROMPT_H_
#define VELLUM_PLATFORM_PROMPT_H_

#include <string>

namespace platform {

enum class PromptButtons { kOk, kYesNo, kRetryCancel };

// The numbers are the system's answer codes.
enum class PromptAnswer { kOk = 1, kCancel = 2, kRetry = 4, kYes = 6, kNo = 7 };

struct Prompt {
  std::string caption;  // texts in the system code page
  std::string text;
  PromptButtons buttons = PromptButtons::kOk;
  // What an unattended prompt answers.
  PromptAnswer default_answer = PromptAnswer::kOk;
};

// Shows a prompt and returns the answer. Called on the thread that owns the
// user interface; implementations say whether they are thread-safe.
class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual PromptAnswer Show(const Prompt& prompt) = 0;
};

// Prints the caption and text on standard error (as UTF-8) and takes the
// default answer at once. Thread-safe.
class TerminalPrompter : public Prompter {
 public:
  PromptAnswer Show(const Prompt& prompt) override;
};

}  // namespace platform

#endif  // VELLUM_PLATFORM_PROMPT_H_
