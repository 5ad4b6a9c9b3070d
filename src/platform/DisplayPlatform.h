// SPDX-License-Identifier: GPL-3.0-or-later
// Which of the toolkit's display platforms the program asks for on a Wayland session.
#pragma once

#include <string>

namespace platform {

struct DisplayPlatformChoice {
  std::string platform;      // the value for QT_QPA_PLATFORM; empty: leave the environment as it is
  bool noPlacement = false;  // native Wayland: the windows cannot set their positions or keep above others
};

// The windows keep stored positions and stay above others only where the display server lets a
// client place its own windows: X11, and on a Wayland session its X server (XWayland, DISPLAY
// set). Without XWayland the program runs natively on Wayland, with noPlacement. A platform the
// user chose (QT_QPA_PLATFORM) always stands. Null or empty arguments count as unset.
DisplayPlatformChoice ChooseDisplayPlatform(const char* qpaPlatform, const char* waylandDisplay, const char* display,
                                            const char* sessionType);

// Sets QT_QPA_PLATFORM from the process environment by the choice above (before the application
// object exists) and returns the choice.
DisplayPlatformChoice ApplyDisplayPlatformChoice();

}  // namespace platform
