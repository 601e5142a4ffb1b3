// TNBannerUIVolumeSystemBannerContentTests: equality over what the banner shows, and the description text.
#include "TNBannerUIVolumeSystemBannerContent.h"

#include <gtest/gtest.h>

#include <cmath>

using TNBannerUI::VolumeSystemBannerContent;

TEST(VolumeSystemBannerContent, EqualityComparesWhatIsShownAndIgnoresImageAndCallback)
{
    VolumeSystemBannerContent base;
    // The value and the name are set so that the rows have something to differ from: 0.6 against
    // 0.5, and both a missing and an empty name against "Speakers".
    base.value = 0.5;
    base.displayName = "Speakers";
    // Each row changes at most one field, so a failure points at the field that equality treats
    // wrongly. The lambdas capture nothing, which lets them convert to plain function pointers.
    struct Row { const char* name; void (*change)(VolumeSystemBannerContent&); bool equal; };
    const Row rows[] = {
        {"the same", [](VolumeSystemBannerContent&) { }, true},
        {"another image", [](VolumeSystemBannerContent& c) { c.deviceImage = platform::graphics::Image::systemSymbol("headphones"); }, true},
        {"another callback", [](VolumeSystemBannerContent& c) { c.onValueChanged = [](double, double) { }; }, true},
        {"another value", [](VolumeSystemBannerContent& c) { c.value = 0.6; }, false},
        {"another upper bound", [](VolumeSystemBannerContent& c) { c.range.upper = 2; }, false},
        {"no name against a name", [](VolumeSystemBannerContent& c) { c.displayName.reset(); }, false},
        {"an empty name against a name", [](VolumeSystemBannerContent& c) { c.displayName = ""; }, false},
        {"a duration against none", [](VolumeSystemBannerContent& c) { c.duration = 1.0; }, false},
        {"detailed information", [](VolumeSystemBannerContent& c) { c.displaysDetailedInformation = true; }, false},
        {"disabled", [](VolumeSystemBannerContent& c) { c.isEnabled = false; }, false},
        {"muted", [](VolumeSystemBannerContent& c) { c.isMuted = true; }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy for each row keeps one row's change from leaking into the next.
        VolumeSystemBannerContent other = base;
        row.change(other);
        EXPECT_EQ(other == base, row.equal);
    }
    // Equality has to compare the numbers themselves: a shortcut that took the same object as
    // equal would return true here.
    VolumeSystemBannerContent notANumber = base;
    notANumber.value = std::nan("");
    EXPECT_FALSE(notANumber == notANumber) << "a NaN value is unequal even to itself";
}

TEST(VolumeSystemBannerContent, DescriptionNamesValueRangeAndFlags)
{
    VolumeSystemBannerContent content;
    content.value = 0.3;
    // The bounds are given as whole numbers but are expected with a decimal, 0.0...1.0. isEnabled
    // shows its default of true, and the unset name and duration do not appear in the text.
    content.range = {0, 1};
    content.isMuted = true;
    EXPECT_EQ(content.description(), "VolumeSystemBannerContent(value: 0.3, range: 0.0...1.0, isEnabled: true, isMuted: true)");
}
