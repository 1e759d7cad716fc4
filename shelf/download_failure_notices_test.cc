// SPDX-License-Identifier: MIT
#include "shelf/download_failure_notices.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/message_loop.h"
#include "platform/testing/scoped_home.h"
#include "platform/testing/scripted_prompter.h"
#include "shelf/console_shelf_window.h"
#include "shelf/shelf_strings.h"
#include "shelf/window_message.h"

namespace shelf {
namespace {

// Three 2024 messages arrive: the one posted here and one from each Report call, and the handler
// ends the loop after the third.
TEST(DownloadFailureNoticesTest, RequestThreadsReachTheWindowThroughMessage2024) {
  platform::testing::ScopedHome home;
  auto queue = platform::MessageQueue::Create();
  ASSERT_TRUE(queue);
  platform::MessageLoop loop(queue.get());
  platform::testing::ScriptedPrompter prompter;
  DownloadFailureNotices notices(loop.thread_id(), &prompter);
  ConsoleShelfWindow window(&loop);
  window.set_download_failures(&notices);

  // A 2024 from elsewhere carries nothing to show.
  ASSERT_TRUE(
      platform::PostToThread(loop.thread_id(), ToThreadMessage(WindowMessage::kDownloadFailed, 1)));
  std::thread request([&] {
    // The "%25s" in the address is copied as it stands, because Fill puts values in as text and
    // never reads them as a format.
    notices.Report("http://store/download?books=a&uid=u%25s");
    // A blank address queues an empty text, which ShowPending skips, but it still posts its own
    // 2024.
    notices.Report(" \t ");
  });
  // The join happens before Run, so both texts are already queued when the first 2024 is handled.
  // That message shows everything, and the two later ones find the queue empty.
  request.join();
  int seen = 0;
  loop.SetHandler([&](const platform::ThreadMessage& message) {
    window.OnThreadMessage(message);
    if (++seen == 3) loop.EndRun(0);
  });
  loop.Run();

  ASSERT_EQ(prompter.shown().size(), 1u) << "a blank address shows nothing";
  const platform::Prompt& shown = prompter.shown()[0];
  EXPECT_EQ(shown.caption, "Vellum 10");
  EXPECT_EQ(shown.buttons, platform::PromptButtons::kOk);
  EXPECT_EQ(shown.text, DownloadFailedText("http://store/download?books=a&uid=u%25s"));
  // Only the template's own slot is filled; the "%s%d" inside the address stays literal.
  EXPECT_EQ(DownloadFailedText("http://a/%s%d"),
            "Because of network error, Vellum Carrier can't download file for following "
            "URL:\r\n http://a/%s%d. ");
  // The Chinese template also carries the slot, so the address appears in either language.
  EXPECT_NE(ShelfString(kDownloadFailed, platform::UserLanguage::kChinese).find("%s"),
            std::string::npos);
}

TEST(DownloadFailureNoticesTest, RefusedAndAlreadyHereBooksAreToldWithTheirReason) {
  platform::testing::ScopedHome home;
  auto queue = platform::MessageQueue::Create();
  ASSERT_TRUE(queue);
  platform::MessageLoop loop(queue.get());
  platform::testing::ScriptedPrompter prompter;
  DownloadFailureNotices notices(loop.thread_id(), &prompter);
  // A 404 (or a 410) picks the "does not have it" text, while the 403 below picks "refused".
  notices.ReportRefused("Tea Road", 404);
  // The slots in the name reach the prompt unchanged, because Fill does not search the values it
  // has already filled in.
  notices.ReportRefused("%s %d", 403);  // a name is text, never a format
  notices.ReportAlreadyHere({"Old Tale"});
  // ShowPending is called directly, with no loop running; the 2024 messages posted by the reports
  // are never handled.
  notices.ShowPending();
  std::vector<std::string> texts;
  for (const platform::Prompt& shown : prompter.shown()) texts.push_back(shown.text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "The book \"Tea Road\" could not be downloaded: the store does not have "
                       "it (HTTP 404).",
                       "The book \"%s %d\" could not be downloaded: the store refused it (HTTP "
                       "403).",
                       "The book \"Old Tale\" is already on your shelf; nothing was downloaded."}));
}

}  // namespace
}  // namespace shelf
