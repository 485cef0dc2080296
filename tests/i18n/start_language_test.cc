// Runs in a process of its own: the current language must be English before
// anything applies the user's choice.

#include <gtest/gtest.h>

#include "i18n/current_language.h"

namespace quorvane {
namespace {

TEST(CurrentLanguage, StartsAsEnglish) { EXPECT_EQ(current_ui_language(), "en"); }

}  // namespace
}  // namespace quorvane
