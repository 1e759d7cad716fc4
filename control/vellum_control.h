/* SPDX-License-Identifier: MIT */
/* VellumControl's C interface: the control's dispatch methods, properties and
 * events, and its self-registration, for hosts that load the library (the
 * command-line host vellumctl here, an ActiveX shell elsewhere).
 *
 * Threads: a control and its dialog are tied to the thread that created the
 * control; every call and callback happens there. The registration calls are
 * thread-safe.
 */
#ifndef VELLUM_CONTROL_VELLUM_CONTROL_H_
#define VELLUM_CONTROL_VELLUM_CONTROL_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VellumControl VellumControl;
typedef struct VellumControlDialog VellumControlDialog;

enum { VELLUM_MESSAGE_OK = 0, VELLUM_MESSAGE_RETRY_CANCEL = 5 };
enum { VELLUM_ANSWER_OK = 1, VELLUM_ANSWER_CANCEL = 2, VELLUM_ANSWER_RETRY = 4 };

typedef struct VellumControlHost {
  void* context; /* passed back to every callback */
  /* Events. */
  void (*on_reader_downloaded)(void* context, uint32_t nFlag, uint32_t nErrorID);
  void (*on_reader_download)(void* context);
  void (*on_download_progress)(void* context, long nProgress);
  /* Shows the modal progress dialog: until VellumControlDialogTick answers
   * non-zero (or the user cancels, VellumControlDialogCancel), call it every
   * 100 ms, and VellumControlOnTimer while the control's timer runs. Returns
   * when the dialog is closed. May be NULL: the dialog counts as cancelled. */
  void (*run_progress_dialog)(void* context, VellumControl* control, VellumControlDialog* dialog);
  /* A message box with the buttons VELLUM_MESSAGE_*; returns VELLUM_ANSWER_*.
   * May be NULL: the message is printed on standard error and the default
   * answer (OK, or Cancel) taken. */
  int (*show_message)(void* context, const char* caption, const char* text, int buttons);
} VellumControlHost;

/* The host is copied. The timer runs from here on. */
VellumControl* VellumControlCreate(const VellumControlHost* host);
/* Stops a running download (firing its event) and frees the control. */
void VellumControlDestroy(VellumControl* control);

/* Persistent properties. */
void VellumControlSetReaderVersion(VellumControl* control, long version);
void VellumControlSetProgressFlag(VellumControl* control, long flag);
void VellumControlSetURL(VellumControl* control, const char* url);

/* The dispatch interface. */
void VellumControlAboutBox(VellumControl* control);
void VellumControlDownloadPlayer(VellumControl* control, const char* url);
/* A new text; free it with VellumControlFreeText. */
char* VellumControlGetVersion(VellumControl* control);
void VellumControlFreeText(char* text);
void VellumControlUpdateSoftware(VellumControl* control);
long VellumControlGetProgressPos(VellumControl* control);
void VellumControlStop(VellumControl* control);

/* The 100 ms timer, driven by the host. */
int VellumControlTimerRunning(const VellumControl* control);
void VellumControlOnTimer(VellumControl* control);

/* The progress dialog while run_progress_dialog runs. */
int VellumControlDialogTick(VellumControlDialog* dialog); /* 1 once it closed with OK */
void VellumControlDialogCancel(VellumControlDialog* dialog);
int VellumControlDialogPosition(const VellumControlDialog* dialog);     /* 0..100 */
const char* VellumControlDialogText(const VellumControlDialog* dialog); /* "37%" */
const char* VellumControlDialogCaption(const VellumControlDialog* dialog);
const char* VellumControlDialogCancelText(const VellumControlDialog* dialog);

/* Self-registration of the control's identity in the registered classes;
 * 1 on success, 0 on failure. */
int VellumControlRegisterServer(void);
int VellumControlUnregisterServer(void);

#ifdef __cplusplus
}
#endif

#endif /* VELLUM_CONTROL_VELLUM_CONTROL_H_ */
