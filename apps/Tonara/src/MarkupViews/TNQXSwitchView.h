// TNQXSwitchView: the markup's on/off switch: its knob glides as a sweep rendered ahead, a drag settles on the nearer
// side, and it is a checkbox to assistive technologies.
#pragma once

// Main queue only. The track is the back painter and the knob the fore
// painter (a TNQXSwitchKnobPainter, whose glide value is the knob's place).
// When the value changes, or a drag is let go, the knob's way from where it
// is shown to where it belongs is sampled once per frame of the window's
// screen (60 Hz without one, or up to 60) over the knob's glide time, four
// times as long while Shift alone is held, and each distinct frame is drawn
// ahead at the next drawing pass and played as the layer's contents, instead
// of the view being redrawn every frame. It jumps instead when it has no
// glide time, animations are off (for the view, from launch, by Reduce Motion
// or while VoiceOver runs) or it is not on screen. A drag step, a forced full
// update and a move to another window stop a running glide, the model state
// showing at once. To assistive technologies it is a checkbox whose value is
// 1 or 0, except while a press of theirs or a key is handled, when the value
// the change is announced with is the switch's own ("On", "Off").
//
//     auto toggle = vlObjectFromInfo<TNQXSwitchView>(info, "TNQXSwitchView").value();
//     toggle->vlSetViewValue(Value(true));   // the knob glides to on at the next drawing pass

#include <memory>
#include <optional>

#include "QXSwitchView.h"

class TNContentsSweep;

class TNQXSwitchView : public QXSwitchView {
public:
    explicit TNQXSwitchView(CGRect frame = CGRectZero);
    ~TNQXSwitchView() override;
    std::string className() const override { return "TNQXSwitchView"; }

    bool acceptsFirstResponder() const override;
    bool canBecomeKeyView() const override;
    std::string accessibilityRole() const override;
    std::optional<Value> accessibilityValue() const override;
    bool accessibilityPerformPress() override;
    void keyDown(const platform::appkit::Event& event) override;

    bool vlSetViewValue(const std::optional<Value>& value) override;
    void dragToFraction(double fraction) override;
    void settleDrag() override;

    void viewDidMoveToWindow() override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

    // The knob's glide time: the fore painter's, 0 without one.
    double switchKnobGlideTime() const;
    // Where the knob is shown now for the knob value `knob`: the drag's
    // fraction while dragging, else the running sweep's value, else the fore
    // painter's glide value, else `knob`.
    double switchShownKnobValue(double knob) const;
    bool switchShouldAnimate() const;
    // Draws the back, then the fore painter over the bounds at `value`; a missing one is left out.
    void renderSwitchFrame(double value) const;

    bool announcingValue() const { return m_announcingValue; }
    bool isDraggingKnob() const { return m_dragging; }
    double dragFraction() const { return m_dragFraction; }
    // The knob's sweep, none until the first glide.
    TNContentsSweep* thumbSweep() const { return m_thumbSweep.get(); }

protected:
    // The track and the knob are the draw view's back and fore painters.
    void drawContent() const override { }

private:
    void animateSwitchKnob(double from, double to);
    void showKnobAtOnce(double knob);
    TNContentsSweep& sweep() const;

    bool m_announcingValue = false;
    bool m_dragging = false;
    double m_dragFraction = 0;
    mutable bool m_drawing = false;
    mutable std::unique_ptr<TNContentsSweep> m_thumbSweep;
};

// Binds the switch, its knob painter, the segment button and the context-menu button to their class names, once.
void TNQXRegisterControlViews();
