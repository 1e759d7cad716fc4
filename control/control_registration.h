// SPDX-License-Identifier: MIT
// The control's identity in the registered classes: its class, ProgID, type
// library, interfaces, property page and component categories, kept as one
// table of entries. Thread-safe.
#ifndef VELLUM_CONTROL_CONTROL_REGISTRATION_H_
#define VELLUM_CONTROL_CONTROL_REGISTRATION_H_

#include <string>

namespace control {

inline constexpr char kControlClassId[] = "{B4934DD7-FC2D-40D8-A62F-1BC27B9B6C8F}";
inline constexpr char kControlProgId[] = "VELLUMCONTROL.VellumControlCtrl.1";
inline constexpr char kTypeLibraryId[] = "{CC9E41AD-DAD2-4767-8038-C098F1A7B084}";
inline constexpr char kDispatchInterfaceId[] = "{E1107755-E603-480A-A389-0996FE0C19B0}";
inline constexpr char kEventInterfaceId[] = "{3CC38B21-BAEE-4971-87E9-F818E299E77B}";
inline constexpr char kPropertyPageClassId[] = "{8CE5BF8C-4871-4CD2-B921-7FDB7027D9D4}";
inline constexpr char kSafeForScriptingCategory[] = "{7DD95801-9882-11CF-9FA9-00AA006C42C4}";
inline constexpr char kSafeForInitializingCategory[] = "{7DD95802-9882-11CF-9FA9-00AA006C42C4}";

// Writes every entry; `module_path` is the control library's file. Creates the
// two component categories (locale 1033) when they are missing. False at the
// first write that fails.
bool RegisterControl(const std::string& module_path);

// Takes the class out of both categories, then removes its entries (the
// categories themselves stay, other controls use them). False when an entry
// could not be removed.
bool UnregisterControl();

}  // namespace control

#endif  // VELLUM_CONTROL_CONTROL_REGISTRATION_H_
