// SPDX-License-Identifier: MIT
// What the progress dialog does, apart from drawing: it starts at 0 ("0%"),
// polls the control on each 100 ms tick, and closes with OK once the download
// is complete. The host draws `position()` and `text()` its own way, calls
// OnTick() every 100 ms and Cancel() for the Cancel button.
//
// Tied to the control's thread.
#ifndef VELLUM_CONTROL_DLG_PROGRESS_H_
#define VELLUM_CONTROL_DLG_PROGRESS_H_

#include <string>

#include "control/vellum_control_ctrl.h"

namespace control {

class CDlgProgress {
 public:
  enum class Result { kOpen, kOk, kCancel };

  explicit CDlgProgress(CVellumControlCtrl& control) : control_(control) {}

  // One tick; a tick that arrives while the previous one still runs (from
  // inside an event handler) is skipped.
  void OnTick();
  void Cancel() { result_ = Result::kCancel; }

  int position() const { return position_; }  // 0..100
  const std::string& text() const { return text_; }
  Result result() const { return result_; }

 private:
  CVellumControlCtrl& control_;
  int position_ = 0;
  std::string text_ = "0%";
  Result result_ = Result::kOpen;
  bool in_tick_ = false;
};

}  // namespace control

#endif  // VELLUM_CONTROL_DLG_PROGRESS_H_
