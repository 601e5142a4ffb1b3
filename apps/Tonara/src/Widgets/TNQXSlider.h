// TNQXSlider: the application's slider: typed numeric entry with a live readout, keyed steps that stop on
// detents, a double-click reset, a tick when a drag lands on a detent, and wheel events left to an enclosing
// scroll view unless they clearly start on the slider.
#pragma once

// Main queue only. While the slider has the focus, typed digits, signs and a
// point build an entry (typedEntry), refused with a beep when the number
// would leave the clamped range; the number shows live, through the
// keyed-entry registry (TNQXSliderKeyedEntry) when "qxKeyedEntryScale" is
// set, else in the sibling label named "readout", italic, through its
// formatter; Return commits it, Delete and Escape clear it, and so do a
// value arriving from the model and the loss of focus. The arrow keys (and
// Command-= / Command-minus) step by "qxKeystrokeFraction" of the range,
// scaled by the modifiers and stopping on a detent in between; with no
// fraction only the Command keys step, by the step size. Each step is
// committed unanimated and announced to assistive technologies.
//
//     auto slider = vlObjectFromInfo<TNQXSlider>(info, "TNQXSlider").value();
//     slider->keyDown(key("1"));   // typedEntry "1", the registry or the readout shows it
//     slider->keyDown(returnKey);  // committed as 1 ÷ "qxKeyedEntryScale"

#include <memory>
#include <optional>
#include <string>

#include "QXSliderView.h"

class QXScaledFormatter;

class TNQXSlider : public QXSliderView {
public:
    // How long after the last wheel event a scroll view saw a classic wheel may move a slider.
    static constexpr double kScrollQuietTime = 0.3;
    // The characters typed entry takes.
    static constexpr const char* kTypedCharacters = "0123456789+-.";

    explicit TNQXSlider(CGRect frame = CGRectZero)
        : QXSliderView(frame)
    {
    }
    std::string className() const override { return "TNQXSlider"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;

    bool sliderAnimationDisabled() const { return m_sliderAnimationDisabled; }
    bool tracksWholeBounds() const { return m_tracksWholeBounds; }
    const std::string& typedEntry() const { return m_typedEntry; }
    // Every change runs typedEntryDidChange() with the text before it.
    void setTypedEntry(std::string entry);

    // Members subclasses replace (the volume slider the first two).
    virtual bool doubleClickResetsToDefault() const { return true; }
    // The formatter of the sibling label named "readout", or none.
    virtual std::shared_ptr<QXScaledFormatter> readoutFormatter() const;
    // A typed number in slider units: divided by "qxKeyedEntryScale" when it
    // is set, else undone through the readout's formatter (÷ scale − offset).
    virtual double sliderValueFromTyped(double typed) const;
    // Shows `typed` italic in the readout label, or (none) restores its look.
    virtual void showTypedValueInReadout(std::optional<double> typed);
    // The info's "qxValueKey" when it is a text.
    virtual std::optional<std::string> valueKey() const;
    // Whether the slider would take `event`; consumes nothing. Asked by the
    // popover's and the effect rows' key handling before they act on a key.
    virtual bool handleTypedKey(const platform::appkit::Event& event) const;
    // The slider's own keys; true when it consumed `event`.
    virtual bool handleKeyDown(const platform::appkit::Event& event);
    // Clamps and commits `value`, animated only when asked, and announces it.
    virtual void commitValue(double value, bool animated);

    // Whether a wheel event is the slider's to take: not momentum, a gesture
    // only from its start, a classic wheel only once scroll views have been
    // quiet for kScrollQuietTime.
    static bool sliderTakesScrollEvent(const platform::appkit::Event& event);
    static bool valueLiesOnDetent(double value, const std::vector<double>& detents);
    // The whole text as a number in the C locale ("+" allowed in front); none otherwise.
    static std::optional<double> parseTypedNumber(const std::string& text);

    bool acceptsFirstResponder() const override;
    bool canBecomeKeyView() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool handleFocusForEvent(const platform::appkit::Event* event) override;
    std::shared_ptr<platform::appkit::View> hitTest(CGPoint point) override;
    void setKnobValue(double value) override;
    bool vlSetViewValue(const std::optional<Value>& value) override;
    std::shared_ptr<QXSliderDragger> makeDragger() override;
    void mouseDown(const platform::appkit::Event& event) override;
    void scrollWheel(const platform::appkit::Event& event) override;
    void keyDown(const platform::appkit::Event& event) override;

private:
    void typedEntryDidChange(const std::string& previous);
    double keyedEntryScale() const;
    double keystrokeFraction() const;
    bool superviewClaims(const platform::appkit::Event& event) const;
    bool takesTypedCharacters() const;
    // The nearest list view above, or none.
    std::shared_ptr<platform::appkit::View> enclosingListView() const;
    bool commitStep(double target);
    void postValueChanged();

    bool m_sliderAnimationDisabled = false;
    bool m_tracksWholeBounds = false;
    std::string m_typedEntry;
};

// Binds the markup's slider and its draggers to their classes and registers
// the sliders' assistive-text replacements with the start-up scan; once.
void TNQXRegisterSlider();
