// platform::appkit::Scroller: a scroll view's bar: its style (legacy, taking room, or overlay, drawn over the content),
// its knob's position and proportion.
#pragma once

// The preferred style is the system's (overlay unless a test or setting
// says legacy); scroll views follow it unless given their own. Main thread.

#include "platform/AppKit/Control.h"
#include "platform/AppKit/View.h"

namespace platform::appkit {

enum class ScrollerStyle { Legacy = 0, Overlay = 1 };

// Posted on the default centre, without object, when the system's preferred style changes.
inline constexpr const char* kPreferredScrollerStyleDidChangeNotification = "NSPreferredScrollerStyleDidChangeNotification";

// The parts of a scroller, by the platform's numbers.
enum class ScrollerPart { NoPart = 0, DecrementPage = 1, Knob = 2, IncrementPage = 3, KnobSlot = 6 };

// A control, though it sends no action of its own.
class Scroller : public View, public Control {
public:
    static constexpr CGFloat kLegacyWidth = 15;

    // The shortest a knob gets, in points.
    static constexpr CGFloat kMinimumKnobLength = 18;

    explicit Scroller(CGRect frame) : View(frame) { setAccessibilityRole(kAccessibilityScrollBarRole); }
    static std::shared_ptr<Scroller> create(CGRect frame = CGRectZero) { return std::make_shared<Scroller>(frame); }
    std::string className() const override { return "NSScroller"; }

    static ScrollerStyle preferredScrollerStyle();
    // Posts kPreferredScrollerStyleDidChangeNotification when the style changes.
    static void setPreferredScrollerStyle(ScrollerStyle style);
    // The room a scroller of `style` takes beside the content.
    static CGFloat scrollerWidth(ScrollerStyle style) { return style == ScrollerStyle::Legacy ? kLegacyWidth : 0; }

    ScrollerStyle scrollerStyle() const { return m_style; }
    void setScrollerStyle(ScrollerStyle style) { m_style = style; }
    // 0 at the start, 1 at the end.
    double doubleValue() const { return m_value; }
    virtual void setDoubleValue(double value);
    // The part of the document shown, 0 … 1.
    double knobProportion() const { return m_proportion; }
    virtual void setKnobProportion(double proportion);
    // Vertical when taller than wide.
    bool isVertical() const { return bounds().size.height >= bounds().size.width; }
    // In the scroller's bounds: the slot is the bounds, the knob its share of
    // them at the value (from the top of a vertical one), the pages either side.
    virtual CGRect rectForPart(ScrollerPart part) const;

private:
    ScrollerStyle m_style = preferredScrollerStyle();
    double m_value = 0;
    double m_proportion = 1;
};

} // namespace platform::appkit
