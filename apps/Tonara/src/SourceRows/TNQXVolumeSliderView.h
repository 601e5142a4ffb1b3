// TNQXVolumeSliderView: the volume slider: its top follows the model's boost range, no path sets a value above
// the volume limit, a mark on the track shows the limit, and the knob glides along the engine's volume fades.
#pragma once

// Main thread. Every value the slider takes (a drag, a detent, the keys,
// typed entry, an assistive step, the model's own value) passes through
// limitedValue(): no number below the range's minimum (NaN is the minimum),
// nothing above its maximum or above the limit, a limit below the minimum
// counting as the minimum. The info's "qxVolumeRangeMaxKey" and
// "qxVolumeLimitKey" name the model keys of the range's top and the limit;
// "qxLimitPainter" draws the mark on a horizontal track while the limit lies
// inside the range.
//
// With "qxFollowsAudioFade" a model value that arrives while the model's
// volume fade runs (TNVolumeFadeProviding) is not jumped to: the knob
// approaches it as e^(−t/τ) with τ = the fade's duration × 2/π, one step per
// display frame (QXAnimationDriver), until it is within 0.25 % of the range
// of it. Another model or volume controller behind the slider (a reused list
// row) jumps; so does every value while the user drags it or while
// animations are off (TNAnimationStatus::gateIsOpen()). A press, a key, a new
// scroll gesture, a value without a fade or leaving the window ends a glide.
//
// A press or a key raises VolumeEnvironment's volumeSliderInteractionActive,
// which the volume controller reads; it is cleared a main-queue turn after
// the mouse comes up (VolumeSliderMouseUpHandler) or after the key.
//
//     auto slider = vlObjectFromInfo<TNQXVolumeSliderView>(info, "TNQXVolumeSliderView").value();
//     slider->limitedValue(1.5);   // 0.8 while the model's "volumeLimit" is 0.8

#include <memory>
#include <optional>

#include "TNQXSlider.h"
#include "VolumeIdentity.h"
#include "VolumeSliderMouseUpHandler.h"

class TNQXSliderAudioFadeDriver;

class TNQXVolumeSliderView : public TNQXSlider, public TNQXVolumeSliderMouseUpMonitoring {
public:
    // A glide of the knob towards `to`, along a model fade that began at `start` (media time, seconds).
    struct AudioFade {
        float from = 0;
        float to = 0;
        double start = 0;
        double timeConstant = 0;

        // The value shown at media time `now`.
        float valueAt(double now) const;
    };
    // How near the target a glide ends: this fraction of the range, or kGlideEndFloor for a range under
    // kNarrowSpan.
    static constexpr double kGlideEndFraction = 0.0025;
    static constexpr double kNarrowSpan = 0.0001;
    static constexpr double kGlideEndFloor = 2.5e-7;

    explicit TNQXVolumeSliderView(CGRect frame = CGRectZero);
    ~TNQXVolumeSliderView() override;
    std::string className() const override { return "TNQXVolumeSliderView"; }

    bool followsAudioFade() const { return m_followsAudioFade; }
    const std::optional<AudioFade>& audioFade() const { return m_audioFade; }
    const std::optional<float>& volumeLimit() const { return m_volumeLimit; }
    // `value` within the range and under the limit.
    double limitedValue(double value) const;

    // One frame of a glide: the knob at the glide's value now, or at its end
    // when reached or when `finishNow`. True when no glide runs any more.
    bool stepAudioFade(bool finishNow);
    // Ends a running glide with the knob at the value it stands for.
    void stopAudioFade();

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    void vlDidAttachToModel() override;
    bool vlUpdateCustom() override;
    bool vlSetViewValue(const std::optional<Value>& value) override;
    double valueFromPosition(CGPoint point) const override;
    double applyDetentsToValue(double value) const override;
    double clampedValue(double value) const override;
    bool accessibilityPerformIncrement() override;
    bool accessibilityPerformDecrement() override;
    void viewDidMoveToWindow() override;
    void scrollWheel(const platform::appkit::Event& event) override;
    void mouseDown(const platform::appkit::Event& event) override;
    void keyDown(const platform::appkit::Event& event) override;

protected:
    void drawTrack(CGRect area, double fraction) const override;

private:
    // Which model, and which volume of it, the knob shows.
    struct VolumeOwner {
        const void* model = nullptr;
        std::optional<VolumeIdentity> volume;
        bool operator==(const VolumeOwner&) const = default;
    };

    void updateRangeMax();
    bool updateLimit();
    bool accessibilityStep(double direction);
    // The model value through the base with its element's animations held off.
    bool setViewValueUnanimated(const std::optional<Value>& value);
    std::shared_ptr<TNQXSliderAudioFadeDriver> audioFadeDriver();

    bool m_followsAudioFade = false;
    std::optional<AudioFade> m_audioFade;
    std::shared_ptr<TNQXSliderAudioFadeDriver> m_audioFadeDriver;
    std::optional<float> m_volumeLimit;
    std::optional<VolumeOwner> m_shownVolumeOwner;
};

// Registers the class with the markup runtime; once.
void TNQXRegisterVolumeSlider();
