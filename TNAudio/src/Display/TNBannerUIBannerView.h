// TNBannerUI::BannerView: the own volume banner on screen: its fade, its slider and the user's clicks and drags.
#pragma once

// The view follows its presenter: shown fades and grows the box in over
// 0.55 s, dismissing fades and shrinks it out with a spring and then ends the
// presenter's dismissal, hidden drops it at once and forgets the user's
// slider position. While the user drags, a new content leaves the slider
// under the pointer. The slider reports each change through the content's
// callback, synchronously. Late animation completions are recognised by
// animationGeneration() and do nothing. Main queue only.
//
//     auto view = BannerView::create(presenter);
//     view->appear();                    // put on screen
//     view->dragChanged(55.6, 0);        // a click at a quarter of the slider
//     view->draw(context);

#include <memory>
#include <optional>

#include "TNBannerUIBannerLayout.h"
#include "TNBannerUIControlCenterGlass.h"
#include "TNBannerUISystemBannerPresenter.h"
#include "platform/AppKit/DeclarativeView.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/QuartzCore/AnimatedValue.h"

namespace TNBannerUI {

enum class ColorSchemeContrast { Standard, Increased };

class BannerView : public platform::appkit::DeclarativeView, public std::enable_shared_from_this<BannerView> {
    struct PassKey { };

public:
    // One step of the buttons: a sixteenth of the range.
    static constexpr double kButtonStep = 0.0625;

    static std::shared_ptr<BannerView> create(std::shared_ptr<SystemBannerPresenter> presenter,
        ColorSchemeContrast contrast = ColorSchemeContrast::Standard);
    BannerView(PassKey, std::shared_ptr<SystemBannerPresenter> presenter, ColorSchemeContrast contrast);

    // On screen: starts following the presenter and reacts once to its current phase.
    void appear() override;
    // Off screen: follows nothing more.
    void disappear() override;
    CGSize fittingSize() const override { return BannerLayout::kViewSize; }

    const std::shared_ptr<SystemBannerPresenter>& presenter() const { return m_presenter; }
    bool visible() const { return m_visible; }
    int animationGeneration() const { return m_animationGeneration; }
    std::optional<double> dragStartFraction() const { return m_dragStartFraction; }
    std::optional<double> localFraction() const { return m_localFraction; }
    void setContrast(ColorSchemeContrast contrast) { m_contrast = contrast; }

    // The slider's position, 0 to 1: the user's while set, else the content's.
    double displayedFraction() const;
    // Moves the slider to `fraction` (clamped) and reports the value there.
    void setFraction(double fraction);
    // Whether the slider row takes input (always without content).
    bool acceptsInput() const;

    // A drag on the slider, in its own coordinates: where it began and how far it has moved across.
    void dragChanged(CGFloat startX, CGFloat translationX);
    void dragEnded();
    void pressQuieter();
    void pressLouder();

    // The layout at the displayed fraction (the fill where it will settle).
    BannerLayout layout() const;
    // The box's opacity and scale as presented now, mid-animation included.
    double presentedOpacity() const;
    double presentedScale() const;
    // The title: the content's name, else the application's text for "Sound".
    std::string title() const;
    BannerMaterial material() const;
    // Draws the whole 352 × 149 view as presented now.
    void draw(platform::graphics::DrawingContext& context) const override;

private:
    void reactToPhase(SystemBannerPresenter::Phase phase);
    void reactToContent(const std::optional<VolumeSystemBannerContent>& content);
    static double fractionOf(std::optional<double> localFraction, const std::optional<VolumeSystemBannerContent>& content);
    void followDisplayedFraction();
    void followFraction(double target);

    const std::shared_ptr<SystemBannerPresenter> m_presenter;
    bool m_visible = false;
    int m_animationGeneration = 0;
    ColorSchemeContrast m_contrast;
    std::optional<double> m_dragStartFraction;
    std::optional<double> m_localFraction;
    platform::quartz::AnimatedValue m_presentedVisibility{0};
    platform::quartz::AnimatedValue m_presentedFraction{0};
    platform::combine::AnyCancellable m_phaseSubscription;
    platform::combine::AnyCancellable m_contentSubscription;
};

} // namespace TNBannerUI
