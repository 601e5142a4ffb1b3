// QXStringPainter: a painter that draws its value as text in its font, colour, alignment and line-break mode.
#pragma once

// Reads "qxFontColor", "qxFontSize", "qxFontWeight" (a number or a weight's
// name), "qxHAlign" and "qxVAlign" (0…1) and "qxLineBreakMode" (the
// system's numbers: 0 wraps by words, 4 cuts at the tail; 4 by default); the
// insets are the painter's. The text is "qxString" when the info gives one,
// else the value's (stringFromValue). With "qxUseInlineMarkup" true its
// inline style spans (QXInlineMarkup.h) are drawn as runs, each in its
// span's weight and size, following one another as one text would (wrapped
// across runs by words in mode 0), the lines placed by the alignment; a text
// without spans draws as plain text. Drawn over the painter's own shape.
// Main thread.

#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/StringDrawing.h"

#include "QXPainter.h"

class QXStringPainter : public QXPainter {
public:
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    std::shared_ptr<QXPainter> copy() const override;

    // A text as it is, a number in its shortest form, a Boolean as "YES" or "NO", anything else empty.
    virtual std::string stringFromValue(const std::optional<Value>& value) const;
    void drawContentWithValue(const std::optional<Value>& value) override;
    // The size the value's text takes in `rect`'s width, the insets around it.
    CGSize sizeWithValue(const std::optional<Value>& value, CGRect rect) const;
    // The size `text` takes at `width`, its runs styled as drawn, no insets.
    CGSize textSize(const std::string& text, CGFloat width) const;

    std::optional<std::string> string;
    platform::appkit::StringAttributes attributes;
    bool inlineMarkup = false;

private:
    // The text's spans in their fonts, or nothing when it has no span to style.
    std::optional<std::vector<platform::appkit::StyledRun>> inlineRuns(const std::string& text) const;
};
