// SPDX-License-Identifier: MIT
// The C interface over CVellumControlCtrl: C callbacks adapted to the core's
// event, dialog and prompt interfaces.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "control/control_registration.h"
#include "control/control_strings.h"
#include "control/dlg_progress.h"
#include "control/vellum_control.h"
#include "control/vellum_control_ctrl.h"
#include "platform/module.h"

// The handle the host receives in run_progress_dialog: a CDlgProgress bound to the control, plus
// the language that picks its caption and cancel text. It lives on RunProgressDialog's stack, so
// the pointer is valid only until that callback returns.
struct VellumControlDialog {
  explicit VellumControlDialog(control::CVellumControlCtrl& control) : dialog(control) {}
  control::CDlgProgress dialog;
  platform::UserLanguage language = platform::UserLanguage::kEnglish;
};

namespace {

// Adapts the host's C callbacks to the core's interfaces.
class CallbackHost : public control::ControlEvents,
                     public control::ProgressDialogHost,
                     public platform::Prompter {
 public:
  // owner_ is the VellumControl handed back to run_progress_dialog, so the host can call
  // VellumControlOnTimer on it while the dialog runs.
  CallbackHost(const VellumControlHost& host, VellumControl* owner) : host_(host), owner_(owner) {}

  // Each event is silently dropped when its callback is NULL.
  void OnReaderDownloaded(uint32_t flag, uint32_t error) override {
    if (host_.on_reader_downloaded) host_.on_reader_downloaded(host_.context, flag, error);
  }
  void OnReaderDownload() override {
    if (host_.on_reader_download) host_.on_reader_download(host_.context);
  }
  void OnDownloadProgress(long progress) override {
    if (host_.on_download_progress) host_.on_download_progress(host_.context, progress);
  }

  // With no callback the dialog counts as cancelled. Otherwise the result is read after the host
  // returns. Only a dialog that reached kOk counts as success; a cancelled dialog, or one still
  // open when the host returned, gives false.
  bool RunProgressDialog(control::CVellumControlCtrl& control) override {
    if (!host_.run_progress_dialog) return false;
    VellumControlDialog dialog(control);
    dialog.language = control.language();
    host_.run_progress_dialog(host_.context, owner_, &dialog);
    return dialog.dialog.result() == control::CDlgProgress::Result::kOk;
  }

  // Without show_message the terminal prompter answers instead. Retry-cancel prompts map to
  // VELLUM_MESSAGE_RETRY_CANCEL and all others to OK. Any answer other than retry or cancel,
  // unknown values included, becomes kOk.
  platform::PromptAnswer Show(const platform::Prompt& prompt) override {
    if (!host_.show_message) return terminal_.Show(prompt);
    int buttons = prompt.buttons == platform::PromptButtons::kRetryCancel
                      ? VELLUM_MESSAGE_RETRY_CANCEL
                      : VELLUM_MESSAGE_OK;
    switch (
        host_.show_message(host_.context, prompt.caption.c_str(), prompt.text.c_str(), buttons)) {
      case VELLUM_ANSWER_RETRY:
        return platform::PromptAnswer::kRetry;
      case VELLUM_ANSWER_CANCEL:
        return platform::PromptAnswer::kCancel;
      default:
        return platform::PromptAnswer::kOk;
    }
  }

 private:
  VellumControlHost host_;
  VellumControl* owner_;
  platform::TerminalPrompter terminal_;
};

}  // namespace

// host is declared before ctrl, so it is built first and destroyed last. ctrl's destructor runs
// Stop, which may still fire events through host.
struct VellumControl {
  // The core gets the one adapter as its events, dialog and prompter. The adapter is already
  // constructed here because member initializers run before the body.
  explicit VellumControl(const VellumControlHost& callbacks) : host(callbacks, this) {
    control::ControlHost core;
    core.events = &host;
    core.dialog = &host;
    core.prompter = &host;
    core.language = platform::CurrentUserLanguage();
    ctrl = std::make_unique<control::CVellumControlCtrl>(core);
  }
  CallbackHost host;
  std::unique_ptr<control::CVellumControlCtrl> ctrl;
};

extern "C" {

// A NULL host becomes a zeroed host with every callback NULL. The result is NULL when allocating
// the control fails.
VellumControl* VellumControlCreate(const VellumControlHost* host) {
  VellumControlHost none{};
  return new (std::nothrow) VellumControl(host ? *host : none);
}

// Deleting destroys ctrl first, stopping any download and possibly firing its last event, then the
// adapter.
void VellumControlDestroy(VellumControl* control) { delete control; }

void VellumControlSetReaderVersion(VellumControl* control, long version) {
  control->ctrl->set_reader_version(version);
}
void VellumControlSetProgressFlag(VellumControl* control, long flag) {
  control->ctrl->set_progress_flag(flag);
}
// A NULL URL is stored as empty, and with an empty URL the next OnTimer stops the timer.
void VellumControlSetURL(VellumControl* control, const char* url) {
  control->ctrl->set_url(url ? url : "");
}

void VellumControlAboutBox(VellumControl* control) { control->ctrl->AboutBox(); }
void VellumControlDownloadPlayer(VellumControl* control, const char* url) {
  control->ctrl->DownloadPlayer(url ? url : "");
}

// The text is copied into malloc memory so the host can release it with VellumControlFreeText. The
// result is NULL if malloc fails.
char* VellumControlGetVersion(VellumControl* control) {
  std::string version = control->ctrl->GetVersion();
  char* text = static_cast<char*>(std::malloc(version.size() + 1));
  if (text) std::memcpy(text, version.c_str(), version.size() + 1);
  return text;
}
void VellumControlFreeText(char* text) { std::free(text); }

void VellumControlUpdateSoftware(VellumControl* control) { control->ctrl->UpdateSoftware(); }
long VellumControlGetProgressPos(VellumControl* control) { return control->ctrl->GetProgressPos(); }
void VellumControlStop(VellumControl* control) { control->ctrl->Stop(); }

int VellumControlTimerRunning(const VellumControl* control) {
  return control->ctrl->timer_running() ? 1 : 0;
}
void VellumControlOnTimer(VellumControl* control) { control->ctrl->OnTimer(); }

// Advances the dialog by one tick and then reports whether that left it closed with OK.
int VellumControlDialogTick(VellumControlDialog* dialog) {
  dialog->dialog.OnTick();
  return dialog->dialog.result() == control::CDlgProgress::Result::kOk ? 1 : 0;
}
void VellumControlDialogCancel(VellumControlDialog* dialog) { dialog->dialog.Cancel(); }
int VellumControlDialogPosition(const VellumControlDialog* dialog) {
  return dialog->dialog.position();
}
const char* VellumControlDialogText(const VellumControlDialog* dialog) {
  return dialog->dialog.text().c_str();
}
// The caption and cancel text follow the language copied from the control when the dialog was
// created.
const char* VellumControlDialogCaption(const VellumControlDialog* dialog) {
  return control::ProgressCaption(dialog->language).data();
}
const char* VellumControlDialogCancelText(const VellumControlDialog* dialog) {
  return control::CancelButtonText(dialog->language).data();
}

// The control registers itself under the path of the module that is currently loaded.
int VellumControlRegisterServer(void) {
  return control::RegisterControl(platform::ModulePath()) ? 1 : 0;
}
int VellumControlUnregisterServer(void) { return control::UnregisterControl() ? 1 : 0; }

}  // extern "C"
