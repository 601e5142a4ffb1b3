// WindowMarkupFixtures: what the window tests and the window program share: the markup's view classes bound and
// text measured by a fixed rule.
#pragma once

#include <string_view>

#include "platform/AppKit/TextField.h"

#include "MarkupFlexHostView.h"
#include "QXBuilderRenderer.h"
#include "QXMarkupClipShapeView.h"
#include "TNQXContainerView.h"
#include "TNQXLabelView.h"

namespace windowmarkup {

inline void registerMarkupViewClasses()
{
    QXBuilderRenderer::registerBuilderClasses();
    TNQXRegisterContainerView();
    TNQXRegisterLabelViews();
    TNQXRegisterClipShapeViews();
    TNQXRegisterMarkupFlexHostView();
}

// Half the font size per character, lines of 1.25 the size: sizes that do not hang on the machine's fonts.
class FixedText {
public:
    FixedText()
    {
        platform::appkit::TextField::setMeasurer([](std::string_view text, const platform::graphics::Font& font) {
            return CGSizeMake(double(text.size()) * font.size / 2, font.size * 1.25);
        });
    }
    ~FixedText() { platform::appkit::TextField::setMeasurer(nullptr); }
    FixedText(const FixedText&) = delete;
    FixedText& operator=(const FixedText&) = delete;
};

} // namespace windowmarkup
