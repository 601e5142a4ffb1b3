// WindowModeTests: the popover's widths, the alert strip's progress and the expanded flag written on every set.
#include "WindowMode.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/testing/ScratchDirectory.h"

using platform::foundation::Value;

namespace {

// Fetched anew on each call and not kept, so that each use gets the store in force at that moment.
std::shared_ptr<platform::defaults::UserDefaults> standard()
{
    return platform::defaults::standardUserDefaults();
}

} // namespace

TEST(WindowMode, WidthsByTheExpandedFlagAndTheAlertStrip)
{
    // Declared before the WindowMode and so destroyed after it, because setting the expanded flag
    // writes to the standard defaults.
    platform::defaults::testing::ScratchDirectory defaults;
    struct Row {
        bool expanded;
        bool alerts;
        CGFloat width;
    };
    // The alert strip adds 24 to either width: 410 becomes 434, and 676 becomes 700.
    for (const Row row : {Row{false, false, 410}, Row{false, true, 434}, Row{true, false, 676}, Row{true, true, 700}}) {
        SCOPED_TRACE(testing::Message() << "expanded " << row.expanded << ", alerts " << row.alerts);
        WindowMode mode;
        mode.setWindowExpanded(row.expanded);
        mode.setShowingAlerts(row.alerts);
        EXPECT_EQ(mode.currentWidth(), row.width);
    }
}

TEST(WindowMode, AlertProgressOverTheStripFromTheTransitionsBase)
{
    platform::defaults::testing::ScratchDirectory defaults;
    WindowMode mode;
    struct Row {
        const char* name;
        std::optional<CGFloat> base;
        bool alerts;
        CGFloat width;
        CGFloat progress;
    };
    // With a base, the progress is the width beyond it over the strip's 24, held between 0 and 1:
    // 422 gives 12/24 = 0.5, 400 gives 0 and 500 gives 1. Without a base the width does not matter
    // and the alert state alone decides.
    const Row rows[] = {
        {"half way in", 410, false, 422, 0.5},
        {"before the base", 410, false, 400, 0},
        {"past the strip", 410, false, 500, 1},
        {"a width that is no number", 410, false, std::numeric_limits<CGFloat>::quiet_NaN(), 0},
        {"no transition, alerts shown", std::nullopt, true, 422, 1},
        {"no transition, no alerts", std::nullopt, false, 422, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One WindowMode serves all rows, so each row sets both inputs, the empty base included.
        mode.alertTransitionBaseWidth = row.base;
        mode.setShowingAlerts(row.alerts);
        EXPECT_EQ(mode.alertProgress(row.width), row.progress);
    }
}

TEST(WindowMode, CountsChangesAndWritesTheExpandedFlagOnEverySet)
{
    platform::defaults::testing::ScratchDirectory defaults;
    // The order matters: the string "yes" is stored last, and the object made after the loop
    // starts out expanded because of it.
    for (const Value& stored : {Value(false), Value("yes")}) {
        SCOPED_TRACE(stored.description());
        ASSERT_TRUE(standard()->setObject(WindowMode::kExpandedDefaultsKey, stored));
        EXPECT_EQ(WindowMode().windowExpanded(), stored.boolean().value_or(true)) << "anything but a Boolean reads as expanded";
    }

    WindowMode mode;
    ASSERT_TRUE(mode.windowExpanded());
    // Replaces the stored string with a real Boolean, while the count stays at 0 because the width
    // is the same.
    mode.setWindowExpanded(true);
    EXPECT_EQ(standard()->objectForKey(WindowMode::kExpandedDefaultsKey), Value(true)) << "written though unchanged";
    EXPECT_EQ(mode.widthChangeCount(), 0);
    mode.setWindowExpanded(false);
    EXPECT_EQ(standard()->objectForKey(WindowMode::kExpandedDefaultsKey), Value(false));
    EXPECT_EQ(mode.widthChangeCount(), 1);
    mode.setShowingAlerts(false);
    EXPECT_EQ(mode.widthChangeCount(), 1) << "the same alert state counts nothing";
    mode.setShowingAlerts(true);
    EXPECT_EQ(mode.widthChangeCount(), 2);
}
