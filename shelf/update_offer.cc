// SPDX-License-Identifier: MIT
#include "shelf/update_offer.h"

#include "shelf/shelf_strings.h"

namespace shelf {

bool UpdateOffer::StartCheck(bool read_only_mode, bool updater_busy,
                             const std::string& install_directory) {
  // No check is started in read-only mode or while the updater is busy; otherwise the answer is
  // the updater's own.
  if (read_only_mode || updater_busy) return false;
  return updater_->RunCheck(install_directory);
}

// Staging sets the caller's flag so the updater runs at exit, shows the offer at once, and sets
// the timer period so the offer is repeated.
void UpdateOffer::OnUpdateStaged(bool* run_updater_on_exit) {
  *run_updater_on_exit = true;
  offered_ = true;
  ShowBalloon();
  timer_period_ = kOfferedTimerPeriod;
}

void UpdateOffer::OnTimer(bool run_updater_on_exit) {
  // The offer is repeated only while it stands and the caller still plans to run the updater at
  // exit.
  if (offered_ && run_updater_on_exit) ShowBalloon();
}

// A click removes the offer from the view if one is shown, sets the timer period to zero, clears
// the exit flag so the updater does not run again at exit, and starts the update now.
void UpdateOffer::OnClick(bool* run_updater_on_exit, const std::string& install_directory) {
  if (offered_) view_->RemoveUpdateOffer();
  offered_ = false;
  timer_period_ = std::chrono::milliseconds(0);
  *run_updater_on_exit = false;
  updater_->RunUpdateNow(install_directory);
}

void UpdateOffer::ShowBalloon() {
  view_->ShowUpdateOffer(ShelfString(kUpdateTitle), ShelfString(kUpdateReady));
}

}  // namespace shelf
