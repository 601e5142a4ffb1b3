// TextViewRestyleTests: every frame set restyles the text view, whatever was switched on in between.
#include "TextViewRestyle.h"

#include <gtest/gtest.h>

#include "MWAppThemeCenter.h"
#include "platform/AppKit/TextView.h"

using platform::appkit::TextAttributes;
using platform::appkit::TextAttributeValue;
using platform::appkit::TextView;
using platform::graphics::Color;

namespace {

// The restyling hooks into every text view's frame setter in the process. It is installed for each
// test and taken out by name afterwards, so text views in other tests keep their own settings.
class RestyledTextViews : public ::testing::Test {
protected:
    RestyledTextViews() { TNInstallTextViewRestyle(); }
    ~RestyledTextViews() override { TextView::frameDidSetHook().restore("TNRestyleTextView"); }
};

// Pairs a getter with its setter as member pointers, so one loop can drive all the switches and a
// failure can be traced by name.
struct Switch {
    const char* name;
    bool (TextView::*isEnabled)() const;
    void (TextView::*setEnabled)(bool);
};

// A switch that the restyling should turn off is covered by adding a row here; both the switching
// on and the checks walk this table.
const Switch kSwitches[] = {
    {"completion", &TextView::isAutomaticTextCompletionEnabled, &TextView::setAutomaticTextCompletionEnabled},
    {"spelling correction", &TextView::isAutomaticSpellingCorrectionEnabled, &TextView::setAutomaticSpellingCorrectionEnabled},
    {"text replacement", &TextView::isAutomaticTextReplacementEnabled, &TextView::setAutomaticTextReplacementEnabled},
    {"quote substitution", &TextView::isAutomaticQuoteSubstitutionEnabled, &TextView::setAutomaticQuoteSubstitutionEnabled},
    {"dash substitution", &TextView::isAutomaticDashSubstitutionEnabled, &TextView::setAutomaticDashSubstitutionEnabled},
    {"spell checking", &TextView::isContinuousSpellCheckingEnabled, &TextView::setContinuousSpellCheckingEnabled},
    {"grammar checking", &TextView::isGrammarCheckingEnabled, &TextView::setGrammarCheckingEnabled},
    {"link detection", &TextView::isAutomaticLinkDetectionEnabled, &TextView::setAutomaticLinkDetectionEnabled},
    {"data detection", &TextView::isAutomaticDataDetectionEnabled, &TextView::setAutomaticDataDetectionEnabled},
};

// Gives every switch a known starting state, so that finding it off later is the work of the
// restyling and not of a text view's own default.
void switchEverythingOn(TextView& view)
{
    for (const Switch& each : kSwitches)
        (view.*each.setEnabled)(true);
}

} // namespace

TEST_F(RestyledTextViews, EveryFrameSetSwitchesOffWhatWasSwitchedOn)
{
    auto view = TextView::create();
    switchEverythingOn(*view);
    // Setting the frame is what triggers the restyling; nothing else is called between switching
    // on and checking.
    view->setFrame(CGRectMake(0, 0, 200, 20));
    for (const Switch& each : kSwitches) {
        SCOPED_TRACE(each.name);
        EXPECT_FALSE((*view.*each.isEnabled)());
    }

    // Switched on again by hand, off again with the next frame, even an unchanged one.
    switchEverythingOn(*view);
    // The view is given the frame it already has, so a restyling that ran only on a real change of
    // size would leave the switches on.
    view->setFrame(view->frame());
    for (const Switch& each : kSwitches) {
        SCOPED_TRACE(each.name);
        EXPECT_FALSE((*view.*each.isEnabled)());
    }
}

TEST_F(RestyledTextViews, TheAccentColoursTheInsertionPointAndTheSelectionOnly)
{
    auto view = TextView::create();
    const Color foreground = Color::sRGB(0.2, 0.4, 0.6);
    // Two attributes are set beforehand to show that the restyling merges into the selection's
    // attributes and does not replace them.
    view->setSelectedTextAttributes({{platform::appkit::kForegroundColorAttributeName, foreground},
        {platform::appkit::kUnderlineStyleAttributeName, 1.0}});
    view->setFrame(CGRectMake(5, 5, 100, 40));

    // Asked of the theme centre and not written out as a fixed colour, so the test holds whichever
    // theme is current.
    const Color accent = MWAppThemeCenter::sharedCenter().accentForCurrentTheme();
    EXPECT_FALSE(view->drawsBackground());
    EXPECT_EQ(view->backgroundColor(), Color::clear());
    EXPECT_EQ(view->insertionPointColor(), accent);
    // The accent enters the selection only as its background, at an alpha of 0.3, whereas the
    // insertion point takes it unchanged. The foreground and the underline come through as they
    // were set.
    const TextAttributes expected {
        {platform::appkit::kBackgroundColorAttributeName, accent.withAlpha(0.3)},
        {platform::appkit::kForegroundColorAttributeName, foreground},
        {platform::appkit::kUnderlineStyleAttributeName, 1.0},
    };
    EXPECT_EQ(view->selectedTextAttributes(), expected);
    // The hook works inside the frame setter, so this makes sure that the requested frame still
    // arrives unaltered.
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), CGRectMake(5, 5, 100, 40)));
}
