// QXSwitchView: an on/off switch of markup: its value, a knob that glides between off and on, and a drag that
// settles.
#pragma once

// Main queue only. The value is the view's shown value read as a Boolean.
// The knob's position, knobValue() from 0 (off) to 1 (on), glides to the
// value's end over the knob painter's glide time whenever the value changes
// (at once while animations are off), follows a drag as a fraction of the
// way, and settles when the drag ends: on past half way, off before, the
// value then written to the model and committed when it changed. A click
// toggles. Draws "qxTrackPainter" over the bounds and "qxKnobPainter" (a
// value-position painter) at the knob's position, between the back and
// fore painters; a subclass whose knob is another painter names it
// (setKnobPainterKey). To assistive technologies its value is "On" or
// "Off" (unless the info says otherwise); a press by them, or the space
// bar, toggles it and announces the value change.
//
//     auto toggle = vlObjectFromInfo<QXSwitchView>(info, "QXSwitchView").value();
//     toggle->dragToFraction(0.8);
//     toggle->settleDrag();   // on, written to the model

#include <string>

#include "QXDrawView.h"

class QXSwitchView : public QXDrawView {
public:
    explicit QXSwitchView(CGRect frame = CGRectZero);
    std::string className() const override { return "QXSwitchView"; }

    bool vlIsLeaf() const override { return true; }
    bool vlLockable() const override { return true; }
    bool value() const;
    double knobValue() const;
    bool dragging() const { return m_dragging; }
    // Drags the knob `fraction` of the way from off to on (clamped to 0…1).
    virtual void dragToFraction(double fraction);
    // Ends a drag: the value the knob is nearer, written when it changed.
    virtual void settleDrag();
    // Writes the other value.
    void toggle();

    bool vlSetViewValue(const std::optional<Value>& value) override;
    void mouseDown(const platform::appkit::Event& event) override;
    // The space bar toggles; other keys go on up the chain.
    void keyDown(const platform::appkit::Event& event) override;

    std::optional<Value> accessibilityValue() const override;
    bool accessibilityPerformPress() override;

    const std::string& knobPainterKey() const { return m_knobKey; }

protected:
    void drawContent() const override;
    // The painter the knob is, and whose glide value is the knob's position ("qxKnobPainter" unless set).
    void setKnobPainterKey(std::string key) { m_knobKey = std::move(key); }

private:
    void write(bool on);
    // A toggle by the keyboard or an assistive technology, which hears of the new value.
    void toggleAnnouncing();

    std::string m_knobKey = "qxKnobPainter";
    bool m_dragging = false;
};
