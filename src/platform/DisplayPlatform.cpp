// SPDX-License-Identifier: GPL-3.0-or-later
#include "DisplayPlatform.h"

#include <cstdlib>
#include <string_view>

namespace platform {
namespace {

// Null and empty count alike as unset, so an exported but empty variable does not steer the
// choice.
bool Set(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

DisplayPlatformChoice ChooseDisplayPlatform(const char* qpaPlatform, const char* waylandDisplay, const char* display,
                                            const char* sessionType) {
  DisplayPlatformChoice choice;
  // A set value always stands: platform stays empty, so the environment is left as it is, and only
  // noPlacement follows from the value.
  if (Set(qpaPlatform)) {
    // "wayland", "wayland-egl", "wayland;xcb": the first named is tried first.
    choice.noPlacement = std::string_view(qpaPlatform).starts_with("wayland");
    return choice;
  }
  const bool waylandSession = Set(waylandDisplay) || (Set(sessionType) && std::string_view(sessionType) == "wayland");
  if (!waylandSession) return choice;  // X11, or no display at all: the toolkit's own default
  // For example, WAYLAND_DISPLAY "wayland-0" with DISPLAY ":0" means XWayland is present, so "xcb"
  // is asked for and windows keep their placement.
  if (Set(display)) {
    choice.platform = "xcb";
  } else {
    choice.platform = "wayland";
    choice.noPlacement = true;
  }
  return choice;
}

DisplayPlatformChoice ApplyDisplayPlatformChoice() {
  DisplayPlatformChoice choice = ChooseDisplayPlatform(std::getenv("QT_QPA_PLATFORM"), std::getenv("WAYLAND_DISPLAY"),
                                                       std::getenv("DISPLAY"), std::getenv("XDG_SESSION_TYPE"));
  // A non-empty platform comes only from an unset or empty QT_QPA_PLATFORM, so overwriting (last
  // argument 1) replaces at most an empty value.
  if (!choice.platform.empty()) ::setenv("QT_QPA_PLATFORM", choice.platform.c_str(), 1);
  return choice;
}

}  // namespace platform
