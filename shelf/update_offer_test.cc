// SPDX-License-Identifier: MIT
#include "shelf/update_offer.h"

#include <gtest/gtest.h>

#include <vector>

#include "shelf/shelf_strings.h"

namespace shelf {
namespace {

// Recorder implements both interfaces and logs every call as text in one vector, so a test can
// check the order of updater calls and view calls together. Both updater calls always report
// success.
struct Recorder : UpdaterRunner, UpdateOfferView {
  bool RunCheck(const std::string& dir) override {
    calls.push_back("check " + dir);
    return true;
  }
  bool RunUpdateNow(const std::string& dir) override {
    calls.push_back("install " + dir);
    return true;
  }
  void ShowUpdateOffer(const std::string& title, const std::string& text) override {
    calls.push_back("offer " + title + " | " + text);
  }
  void RemoveUpdateOffer() override { calls.push_back("remove"); }
  std::vector<std::string> calls;
};

TEST(UpdateOfferTest, TheCheckStartsUnlessReadOnlyOrTheUpdaterIsBusy) {
  struct Case {
    bool read_only, busy, started;
  } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
  for (const Case& c : cases) {
    Recorder recorder;
    UpdateOffer offer(&recorder, &recorder);
    EXPECT_EQ(offer.StartCheck(c.read_only, c.busy, "/opt/vellum/"), c.started);
    // A started check is exactly one RunCheck call. A refused one calls nothing at all.
    EXPECT_EQ(recorder.calls.size(), c.started ? 1u : 0u);
  }
}

TEST(UpdateOfferTest, AnOfferStandsUntilTheClickRunsTheInstallation) {
  Recorder recorder;
  UpdateOffer offer(&recorder, &recorder);
  bool run_at_exit = false;
  const std::string balloon =
      "offer " + ShelfString(kUpdateTitle) + " | " + ShelfString(kUpdateReady);

  // Before any staged update, a timer round shows no balloon and the period stays zero, so the
  // window keeps its own timer.
  offer.OnTimer(run_at_exit);
  EXPECT_TRUE(recorder.calls.empty()) << "no balloon before an offer";
  EXPECT_EQ(offer.timer_period().count(), 0);

  // Staging sets the exit flag and the slowed period at once.
  offer.OnUpdateStaged(&run_at_exit);
  EXPECT_TRUE(run_at_exit) << "an offer nobody takes is installed at exit";
  EXPECT_EQ(offer.timer_period(), kOfferedTimerPeriod);
  offer.OnTimer(run_at_exit);
  offer.OnUpdateStaged(&run_at_exit);  // the updater reports again
  // Three balloons with the same title and text: one from the first report, one from the timer
  // round, one from the repeated report. A repeated report shows the offer again rather than being
  // ignored.
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{balloon, balloon, balloon}));

  // Cleared so that only what the click and the later timer round cause is compared.
  recorder.calls.clear();
  offer.OnClick(&run_at_exit, "/opt/vellum/");
  EXPECT_FALSE(run_at_exit) << "the click installs now, not again at exit";
  EXPECT_EQ(offer.timer_period().count(), 0);
  offer.OnTimer(run_at_exit);
  // The click removes the offer before it installs, and the timer round after the click adds no
  // balloon.
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"remove", "install /opt/vellum/"}));
}

}  // namespace
}  // namespace shelf
