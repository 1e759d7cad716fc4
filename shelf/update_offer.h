// SPDX-License-Identifier: MIT
// The shelf's side of updates: the check the window starts when it opens,
// the offer shown when the updater reports a staged update (message 4025),
// and the user's click on it (message 2027), which runs the installation.
// An offer the user never takes is installed when the shelf exits
// (`RunUpdaterOnExit`, ShelfApp). Tied to the main thread.
#ifndef VELLUM_SHELF_UPDATE_OFFER_H_
#define VELLUM_SHELF_UPDATE_OFFER_H_

#include <chrono>
#include <cstdint>
#include <string>

#include "shelf/shelf_services.h"

namespace shelf {

// The window's periodic work runs this often once an update is offered; each
// round shows the offer's balloon again while the offer stands.
inline constexpr std::chrono::milliseconds kOfferedTimerPeriod{1200000};

// Where the offer is shown: the notification area's update icon with its
// balloon, the notifier, the shelf page.
class UpdateOfferView {
 public:
  virtual ~UpdateOfferView() = default;
  // Shows the update icon (or refreshes it) and its balloon, 10 seconds.
  virtual void ShowUpdateOffer(const std::string& title, const std::string& text) = 0;
  virtual void RemoveUpdateOffer() = 0;
};

class UpdateOffer {
 public:
  // REQUIRES: `updater` and `view` outlive the object.
  UpdateOffer(UpdaterRunner* updater, UpdateOfferView* view) : updater_(updater), view_(view) {}

  // When the window opens: runs the updater's check for `install_directory`,
  // unless the shelf runs read-only or the updater library could not be
  // replaced at start-up. True when the check was started.
  bool StartCheck(bool read_only_mode, bool updater_busy, const std::string& install_directory);
  // Message 4025: sets *run_updater_on_exit, shows the offer and slows the
  // window's timer to kOfferedTimerPeriod.
  void OnUpdateStaged(bool* run_updater_on_exit);
  // The window's timer: the balloon again while the offer stands.
  void OnTimer(bool run_updater_on_exit);
  // Message 2027: removes the offer, clears *run_updater_on_exit, stops the
  // slowed timer and runs the installation now (it closes the shelf).
  void OnClick(bool* run_updater_on_exit, const std::string& install_directory);

  bool offered() const { return offered_; }
  // The period the window's timer runs with while an offer stands; zero
  // before an offer (the window keeps its own) and after the click (the
  // window stops it: the shelf is about to be closed).
  std::chrono::milliseconds timer_period() const { return timer_period_; }

 private:
  void ShowBalloon();

  UpdaterRunner* updater_;
  UpdateOfferView* view_;
  bool offered_ = false;
  std::chrono::milliseconds timer_period_{0};
};

}  // namespace shelf

#endif  // VELLUM_SHELF_UPDATE_OFFER_H_
