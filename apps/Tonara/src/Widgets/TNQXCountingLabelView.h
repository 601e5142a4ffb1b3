// TNQXCountingLabelView: a label whose numbers count from their old values to their new ones instead of jumping.
#pragma once

// Main thread. A change of the shown text counts only when the old and the
// new text have the same shape (the same literal text around the same
// number of numbers); each number then runs on its own from where it was
// shown to its new value and is printed with the decimals the new text has
// at its place. The count is a sampled path played by a contents sweep: a
// timed count over "qxCountTime" (four times as long while Shift alone is
// held), else over the current animation context's duration along its
// timing curve, or, while the model runs a volume fade (the value bound as
// "countFade"), an exponential approach that follows the fade and lands each
// number on its target once within half a unit of its last digit. Changes
// jump instead while one of "qxCountSnapStyles" is among the styles, for
// the first change after such a style, when the model's volume owner
// changed, for a forced update, while animations are off (for the view, from
// launch, by Reduce Motion or while VoiceOver runs), while the user drags a
// control directly, and while the label is not on screen.
//
//     auto node = TNQXCountingLabelView::countingLabel(label, std::nullopt, {"keyedEntry"}, fade.markup());
//     auto parsed = TNQXCountingLabelView::Numbers::parsing("42%");   // {"", "%"}, {42}, {0}

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QXLabelView.h"
#include "QXMarkupNode.h"
#include "TNSweepPath.h"
#include "VolumeIdentity.h"

class TNContentsSweep;

class TNQXCountingLabelView : public QXLabelView {
public:
    static constexpr const char* kCountTimeKey = "qxCountTime";
    static constexpr const char* kSnapStylesKey = "qxCountSnapStyles";
    static constexpr const char* kFadeKeyKey = "qxCountFadeKey";
    static constexpr const char* kFadeValueName = "countFade";
    static constexpr double kSlowMotionFactor = 4;
    // Fade mode samples no further than this, in seconds.
    static constexpr double kFadeSampleLimit = 10;

    // A text taken apart at its numbers: `text` has one literal segment more
    // than there are numbers; `decimals` counts the digits after each
    // number's point as written.
    struct Numbers {
        std::vector<std::string> text;
        std::vector<double> values;
        std::vector<int> decimals;

        // Every "-?\d+(?:\.\d+)?" in order; none for a text without a number
        // or with one that does not convert (C locale, the whole match).
        static std::optional<Numbers> parsing(std::string_view text);
        // The segments around `values`, each printed "%.<decimals>f" in the
        // C locale; one that reads as zero loses its minus signs.
        std::string render(const std::vector<double>& values) const;
        friend bool operator==(const Numbers&, const Numbers&) = default;
    };

    struct Count {
        Numbers target;
        std::vector<double> from;
        // Values snap to the target once within half a unit of their last digit.
        bool lands = false;

        // From `from` towards the target at progress `p` (0…1).
        std::vector<double> valuesAt(double p) const;
        std::string textAt(double p) const { return target.render(valuesAt(p)); }
    };

    explicit TNQXCountingLabelView(CGRect frame = CGRectZero);
    ~TNQXCountingLabelView() override;
    std::string className() const override { return "TNQXCountingLabelView"; }

    // The markup modifier: the label node made a counting label, with a
    // fixed count time when given, the styles that jump, and the key path
    // whose value is a running fade's duration when given.
    // `fade` is a key path text or a computed binding's markup.
    static QXMarkupNode countingLabel(const QXMarkupNode& label, std::optional<double> time,
        const std::vector<std::string>& snapStyles, const std::optional<MarkupValue>& fade);

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    void vlDidAttachToModel() override;
    bool vlUpdateCustom() override;
    void viewDidMoveToWindow() override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

    // The bound "countFade" as a number above 0; none otherwise.
    std::optional<double> countFade() const;
    // One of the current styles (the bound "styles", else the model's) is a snap style.
    bool isSnapping() const;
    // The path of `count`: timed without a fade, following it with one.
    TNSweepPath makeCountPath(const Count& count, std::optional<double> fade) const;
    // The frame step, 1 / max(the screen's frames per second, 60).
    double frameStep() const;

    const std::optional<double>& duration() const { return m_duration; }
    const std::set<std::string>& snapStyles() const { return m_snapStyles; }
    const std::optional<std::string>& shown() const { return m_shown; }
    const std::optional<Count>& count() const { return m_count; }
    bool wasSnapping() const { return m_wasSnapping; }
    // None until the first count.
    TNContentsSweep* countSweep() const { return m_sweep.get(); }
    // The text the sweep's key names at `p`; none without a count.
    std::optional<std::string> sweepKey(double p) const;
    // Draws the label as it reads at `p` into the current graphics context.
    void renderSweep(double p) const;

private:
    TNContentsSweep& sweep();
    void dropCount();
    bool ownerIsSame();
    bool animationAllowed();

    std::optional<double> m_duration;
    std::set<std::string> m_snapStyles;
    std::optional<std::string> m_shown;
    std::optional<Count> m_count;
    bool m_wasSnapping = false;
    // The base model's volume identity at the last update.
    std::optional<VolumeIdentity> m_shownVolumeOwner;
    // The fade binding when it is not a key path.
    std::optional<Value> m_fadeBinding;
    mutable std::optional<std::string> m_renderText;
    std::unique_ptr<TNContentsSweep> m_sweep;
};
