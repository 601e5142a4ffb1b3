// PXSwitchPainters: the effect editors' on/off switches, horizontal with their "On" and "Off" texts or
// vertical without, each in a small and a large size.
#pragma once

// Main thread. A switch is drawn for a number (or a Boolean), its fraction from 0 (off) to
// 1 (on), values between while it moves; anything else draws nothing. The
// thumb travels along a rounded track whose on colour slides in from the
// left and off colour out to the right; the thumb casts its shadow outside
// the track. Switches draw at fixed positions in the current drawing space,
// whatever rectangle they are given: the markup sizes the view to the
// switch (defaultSizeWithValue). Colours and texts come from the info
// ("qxOnColor", "qxOnText", "qxOffColor", "qxOffText", "qxTextColor",
// "qxThumbColor"), read with the painter's styles.
//
//     auto painter = QXPainter::painterForKey(*info, "qxSwitchPainter");   // "nsClass": "PXHorizontalSwitchPainter"
//     (*painter)->drawInRect(bounds, Value(1.0));                          // drawn on

#include <memory>
#include <optional>
#include <string>

#include "QXPainter.h"

class PXBaseSwitchPainter : public QXPainter {
public:
    // Where each part of a switch lies for one fraction.
    struct Layout {
        // The rotation about a point that turns a vertical switch's track; none for a horizontal one.
        std::optional<CGPoint> turnOrigin;
        CGRect clip = CGRectZero;
        double clipRadius = 0;
        CGRect offFill = CGRectZero;
        CGRect onFill = CGRectZero;
        // The texts' clip rectangles and the box each is measured in; none on a vertical switch.
        std::optional<CGRect> offTextClip;
        std::optional<CGRect> onTextClip;
        double textBoxHeight = 0;
        double fontSize = 0;
        // Not rotated.
        CGRect thumb = CGRectZero;
    };

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    void drawInRect(CGRect rect, const std::optional<Value>& value) override;
    // The size the switch wants; none where the painter has no size of its own.
    virtual std::optional<CGSize> defaultSizeWithValue(const std::optional<Value>& value) const;
    virtual Layout layoutForFraction(double fraction) const = 0;

    // The four switch classes bound to their names for markup.
    static void registerInfoClasses();

    std::optional<QXColor> onColor;
    std::string onText = "On";
    std::optional<QXColor> offColor;
    std::string offText = "Off";
    std::optional<QXColor> textColor;
    std::optional<QXColor> thumbColor;

private:
    void drawText(platform::graphics::DrawingContext& context, const std::string& text, CGRect clip,
        double boxHeight, const platform::graphics::Font& font) const;
};

class PXHorizontalSwitchPainter : public PXBaseSwitchPainter {
public:
    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }
    std::optional<CGSize> defaultSizeWithValue(const std::optional<Value>& value) const override;
    Layout layoutForFraction(double fraction) const override;
};

class PXHorizontalSwitchLargePainter : public PXBaseSwitchPainter {
public:
    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }
    std::optional<CGSize> defaultSizeWithValue(const std::optional<Value>& value) const override;
    Layout layoutForFraction(double fraction) const override;
};

class PXVerticalSwitchPainter : public PXBaseSwitchPainter {
public:
    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }
    Layout layoutForFraction(double fraction) const override;
};

class PXVerticalSwitchLargePainter : public PXBaseSwitchPainter {
public:
    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }
    Layout layoutForFraction(double fraction) const override;
};
