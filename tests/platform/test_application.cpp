// SPDX-License-Identifier: GPL-3.0-or-later
// Error reports: handler errors in the standard error box, uncaught errors in the fatal box.
#include <gtest/gtest.h>

#include <QObject>
#include <stdexcept>
#include <vector>

#include "MessageBoxes.h"
#include "TApplication.h"

namespace {

struct Shown {
  platform::BoxKind kind;
  QString title;
  QString text;
};

class BoxRecorder : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setBoxHook([this](platform::BoxKind kind, const QString& title, const QString& text) {
      shown.push_back({kind, title, text});
      return platform::BoxResult::Ok;
    });
  }
  void TearDown() override { platform::setBoxHook({}); }
  std::vector<Shown> shown;
};

TEST_F(BoxRecorder, AnErrorInAHandlerIsShownWithWhereItOccurredAndGoesNoFurther) {
  QObject form;
  form.setObjectName(QStringLiteral("Form2"));
  bool after = false;
  TApplication::Guard(&form, "BitBtn1OnClick", [&] {
    throw std::runtime_error("'8a' is not a legal integer value");
    after = true;
  });
  EXPECT_FALSE(after);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, platform::BoxKind::Error);
  EXPECT_TRUE(shown[0].text.contains(QStringLiteral("'8a' is not a legal integer value")));
  EXPECT_TRUE(shown[0].text.contains(QStringLiteral("Form2.BitBtn1OnClick")));
}

TEST_F(BoxRecorder, AHandlerWithoutErrorShowsNothing) {
  int runs = 0;
  TApplication::Guard(nullptr, "AlOnTopOnClick", [&] { ++runs; });
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(shown.empty());
}

TEST_F(BoxRecorder, AnUncaughtErrorEndsWithTheFatalBox) {
  platform::showFatalBox(QStringLiteral("Cannot create window"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, platform::BoxKind::Fatal);
  EXPECT_EQ(shown[0].title, QStringLiteral("Exception occured"));
  EXPECT_EQ(shown[0].text, QStringLiteral("Exception occured: Cannot create window\nProgram is terminated."));
}

}  // namespace
