// SPDX-License-Identifier: MIT
// The control as a page drives it: the order of its events with and without
// the progress dialog, Stop while the timer runs, an installed reader, and the
// registration of a written reader. The 100 ms timer is ticked by the tests.
#include "control/vellum_control_ctrl.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/file_routines.h"
#include "control/classes_root.h"
#include "control/dlg_progress.h"
#include "control/testing/setup_store_test.h"
#include "platform/file_system.h"
#include "platform/testing/scripted_prompter.h"

namespace control {
namespace {

using platform::testing::WriteTestFile;

// Records the events as "downloaded 1 0", "download", "progress 37".
class RecordedEvents : public ControlEvents {
 public:
  void OnReaderDownloaded(uint32_t flag, uint32_t error) override {
    lines.push_back("downloaded " + std::to_string(flag) + " " + std::to_string(error));
  }
  void OnReaderDownload() override { lines.push_back("download"); }
  void OnDownloadProgress(long progress) override {
    lines.push_back("progress " + std::to_string(progress));
  }
  std::vector<std::string> lines;
};

// A modal dialog that ticks every 10 ms; `on_tick` runs before each tick and
// may cancel it.
class TickingDialog : public ProgressDialogHost {
 public:
  bool RunProgressDialog(CVellumControlCtrl& control) override {
    ++runs;
    CDlgProgress dialog(control);
    for (int i = 0; i < 3000 && dialog.result() == CDlgProgress::Result::kOpen; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (on_tick) on_tick(dialog);
      dialog.OnTick();
    }
    return dialog.result() == CDlgProgress::Result::kOk;
  }
  std::function<void(CDlgProgress&)> on_tick;
  int runs = 0;
};

class VellumControlCtrlTest : public testing::SetupStoreTest {
 protected:
  void SetUp() override {
    SetupStoreTest::SetUp();
    host_.events = &events_;
    host_.dialog = &dialog_;
    host_.prompter = &prompter_;
    host_.timings.timeout = std::chrono::milliseconds(5000);
    // A download of a few tenths of a second, so that polls see it under way.
    ASSERT_TRUE(store_->SetFault("VelReader", "throttle=200000"));
  }

  std::unique_ptr<CVellumControlCtrl> NewControl(long progress_flag, const std::string& url) {
    auto control = std::make_unique<CVellumControlCtrl>(host_);
    control->set_progress_flag(progress_flag);
    control->set_url(url);
    return control;
  }
  // Ticks the timer every 10 ms until it stops; false on time-out.
  static bool TickUntilStopped(CVellumControlCtrl& control) {
    return WaitFor([&] {
      control.OnTimer();
      return !control.timer_running();
    });
  }
  // The events with the runs of "progress N" below 100 folded into one
  // "progress..." (how many there are depends on the network's pace).
  std::vector<std::string> Folded() const {
    std::vector<std::string> folded;
    for (const std::string& line : events_.lines) {
      bool partial = line.rfind("progress ", 0) == 0 && line != "progress 100";
      if (partial && !folded.empty() && folded.back() == "progress...") continue;
      folded.push_back(partial ? "progress..." : line);
    }
    return folded;
  }
  static std::string TargetPath() {
    return common::JoinPath(CVellumControlCtrl::ReaderTargetDirectory(), "VelReader.exe");
  }
  static std::optional<std::string> OpenCommand() {
    return ReadClassesDefault(".vellum\\shell\\open\\command");
  }

  RecordedEvents events_;
  TickingDialog dialog_;
  platform::testing::ScriptedPrompter prompter_;
  ControlHost host_;
};

TEST_F(VellumControlCtrlTest, AnInstalledReaderOfTheWantedVersionIsNotDownloaded) {
  std::string target = TargetPath();
  WriteTestFile(target, platform::testing::VersionedFileBytes({10, 2, 0, 0}));
  auto control = NewControl(1, "");
  control->DownloadPlayer(SetupUrl());
  EXPECT_EQ(events_.lines, (std::vector<std::string>{"downloaded 1 0"}));
  EXPECT_EQ(dialog_.runs, 0);
  EXPECT_TRUE(store_->Log().empty());
  // A newer minimum fetches it again.
  auto newer = NewControl(0, "");
  newer->set_reader_version(10030000);
  newer->DownloadPlayer(SetupUrl());
  EXPECT_EQ(events_.lines.back(), "download");
}

TEST_F(VellumControlCtrlTest, TheTimerStartsTheDownloadAndReportsItsEnd) {
  auto control = NewControl(0, SetupUrl());
  ASSERT_TRUE(TickUntilStopped(*control));
  EXPECT_EQ(Folded(), (std::vector<std::string>{"download", "progress...", "progress 100",
                                                "downloaded 1 0"}));
  EXPECT_TRUE(platform::ReadWholeFile(TargetPath()) == Written());
  EXPECT_EQ(OpenCommand(), "\"" + TargetPath() + "\" %1");
  EXPECT_EQ(ReadClassesDefault("velonline\\shell\\open\\command"), OpenCommand());
  EXPECT_EQ(ReadClassesValue("velonline", "EditFlags")->data, std::string("\2\0\0\0", 4));
  // Destroying the control afterwards adds nothing.
  control.reset();
  EXPECT_EQ(events_.lines.back(), "downloaded 1 0");
}

TEST_F(VellumControlCtrlTest, WithoutTheTimerThePageFinishesTheDownloadByPolling) {
  auto control = NewControl(0, "");
  EXPECT_EQ(control->GetProgressPos(), 0);  // before any download
  control->OnTimer();                       // no URL: the timer stops
  ASSERT_FALSE(control->timer_running());
  control->DownloadPlayer(SetupUrl());
  ASSERT_TRUE(WaitFor([&] { return control->GetProgressPos() == -1; }));
  EXPECT_EQ(Folded(),
            (std::vector<std::string>{"progress...", "download", "progress...", "progress 100"}));
  EXPECT_EQ(OpenCommand(), "\"" + TargetPath() + "\" %1");
}

TEST_F(VellumControlCtrlTest, TheDialogRunsUntilTheDownloadIsComplete) {
  auto control = NewControl(1, "");
  control->OnTimer();  // no URL: the timer stops, so Stop adds no event
  control->DownloadPlayer(SetupUrl());
  EXPECT_EQ(Folded(), (std::vector<std::string>{"download", "progress...", "progress 100",
                                                "downloaded 1 0"}));
  EXPECT_EQ(OpenCommand(), "\"" + TargetPath() + "\" %1");
}

TEST_F(VellumControlCtrlTest, TheDialogStartedByTheTimerEndsItWithTheResult) {
  auto control = NewControl(1, SetupUrl());
  control->OnTimer();  // runs DownloadPlayer, and the dialog, to the end
  EXPECT_FALSE(control->timer_running());
  EXPECT_EQ(Folded(), (std::vector<std::string>{"download", "progress...", "progress 100",
                                                "downloaded 1 0", "downloaded 1 0"}));
}

TEST_F(VellumControlCtrlTest, CancellingTheDialogStopsTheDownload) {
  ASSERT_TRUE(store_->SetFault("VelReader", "throttle=50000"));
  dialog_.on_tick = [](CDlgProgress& dialog) {
    if (dialog.position() > 0) dialog.Cancel();
  };
  auto control = NewControl(1, SetupUrl());
  control->OnTimer();
  EXPECT_FALSE(control->timer_running());
  EXPECT_EQ(Folded(), (std::vector<std::string>{"download", "progress...", "downloaded 0 0",
                                                "downloaded 0 0"}));
  EXPECT_EQ(platform::GetPathKind(TargetPath()), platform::PathKind::kMissing);
  EXPECT_FALSE(OpenCommand());
}

TEST_F(VellumControlCtrlTest, StopWhileTheTimerRunsReportsTheDownloadAsNotDone) {
  ASSERT_TRUE(store_->SetFault("VelReader", "throttle=50000"));
  auto control = NewControl(0, SetupUrl());
  ASSERT_TRUE(WaitFor([&] {
    control->OnTimer();
    return control->downloader() && control->GetProgressPos() > 0;
  }));
  control->Stop();
  EXPECT_FALSE(control->timer_running());
  EXPECT_EQ(Folded(), (std::vector<std::string>{"download", "progress...", "downloaded 0 0"}));
  control->OnTimer();
  control.reset();  // a second Stop adds nothing
  EXPECT_EQ(events_.lines.back(), "downloaded 0 0");
  EXPECT_EQ(platform::GetPathKind(TargetPath()), platform::PathKind::kMissing);
}

TEST_F(VellumControlCtrlTest, ACorruptDownloadIsReportedAndNotRegistered) {
  ConfigureSetup("trailer=bad");
  auto control = NewControl(0, SetupUrl());
  ASSERT_TRUE(TickUntilStopped(*control));
  EXPECT_EQ(events_.lines.back(), "downloaded 0 1");
  EXPECT_FALSE(OpenCommand());
  EXPECT_EQ(platform::GetPathKind(TargetPath()), platform::PathKind::kMissing);
}

}  // namespace
}  // namespace control
