// SPDX-License-Identifier: MIT
#include "control/dlg_progress.h"

namespace control {

// Polls the control once per tick: a non-negative answer becomes the percentage; any negative
// answer sets 100 and closes with OK.
void CDlgProgress::OnTick() {
  if (in_tick_ || result_ != Result::kOpen) return;
  in_tick_ = true;
  long answer = control_.GetProgressPos();
  if (answer >= 0) {
    position_ = static_cast<int>(answer);
  } else {
    position_ = 100;
    result_ = Result::kOk;
  }
  text_ = std::to_string(position_) + "%";
  in_tick_ = false;
}

}  // namespace control
