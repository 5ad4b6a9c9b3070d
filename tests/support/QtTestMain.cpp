// SPDX-License-Identifier: GPL-3.0-or-later
// GoogleTest main for tests that need a QApplication (offscreen unless a display is chosen).
#include <gtest/gtest.h>

#include <QApplication>

#include "AlarmBoxes.h"
#include "AudioModule.h"
#include "SettingsPath.h"

int main(int argc, char** argv) {
  // gtest_discover_tests runs the binary without the test's environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The windows under test keep their settings in the current directory's VARNO.INI, which
  // each fixture makes its own; the user's config folder is never touched. How the program
  // finds its file is tested in the settings and end-to-end tests.
  SetSettingsFile("VARNO.INI");
  // The test programs do not lie beside the audio module the program finds there.
  platform::setAudioModulePath(QStringLiteral(VARNO_AUDIO_MODULE));
  QApplication app(argc, argv);
  // The alarms under test show their boxes and play their sounds as the windows have them.
  UseAlarmBoxes();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
