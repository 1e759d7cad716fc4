// SPDX-License-Identifier: MIT
// A Prompter for tests: it records every prompt and answers from a script,
// falling back to each prompt's default answer when the script runs out.
#ifndef VELLUM_PLATFORM_TESTING_SCRIPTED_PROMPTER_H_
#define VELLUM_PLATFORM_TESTING_SCRIPTED_PROMPTER_H_

#include <deque>
#include <vector>

#include "platform/prompt.h"

namespace platform::testing {

class ScriptedPrompter : public Prompter {
 public:
  explicit ScriptedPrompter(std::deque<PromptAnswer> answers = {})
      : answers_(std::move(answers)) {}

  PromptAnswer Show(const Prompt& prompt) override {
    shown_.push_back(prompt);
    if (answers_.empty()) return prompt.default_answer;
    PromptAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
  }

  const std::vector<Prompt>& shown() const { return shown_; }

 private:
  std::deque<PromptAnswer> answers_;
  std::vector<Prompt> shown_;
};

}  // namespace platform::testing

#endif  // VELLUM_PLATFORM_TESTING_SCRIPTED_PROMPTER_H_
