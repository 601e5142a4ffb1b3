// TextViewRestyle: the hook after the frame is set, and the settings it puts back.
#include "TextViewRestyle.h"

#include "MWAppThemeCenter.h"
#include "platform/AppKit/TextView.h"

using platform::appkit::TextView;

void TNInstallTextViewRestyle()
{
    TextView::frameDidSetHook().install("TNRestyleTextView", [](const auto& previous, TextView& view) {
        previous(view);
        TNRestyleTextView(view);
    });
}

void TNRestyleTextView(TextView& view)
{
    const platform::graphics::Color accent = MWAppThemeCenter::sharedCenter().accentForCurrentTheme();
    view.setBackgroundColor(platform::graphics::Color::clear());
    view.setDrawsBackground(false);
    view.setInsertionPointColor(accent);
    platform::appkit::TextAttributes selected = view.selectedTextAttributes();
    selected[platform::appkit::kBackgroundColorAttributeName] = accent.withAlpha(0.3);
    view.setSelectedTextAttributes(std::move(selected));

    view.setAutomaticTextCompletionEnabled(false);
    view.setAutomaticSpellingCorrectionEnabled(false);
    view.setAutomaticTextReplacementEnabled(false);
    view.setAutomaticQuoteSubstitutionEnabled(false);
    view.setAutomaticDashSubstitutionEnabled(false);
    view.setContinuousSpellCheckingEnabled(false);
    view.setGrammarCheckingEnabled(false);
    view.setAutomaticLinkDetectionEnabled(false);
    view.setAutomaticDataDetectionEnabled(false);
}
