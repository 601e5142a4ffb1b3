// TNBannerUI::BannerView: reactions to the presenter, the slider arithmetic, and drawing through the context.
#include "TNBannerUIBannerView.h"

#include <algorithm>
#include <chrono>

#include "MWOperatingSystem.h"
#include "TNAudioResources.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/CoreGraphics/SystemSymbols.h"

using platform::graphics::Color;
using platform::graphics::CornerStyle;
using platform::graphics::DrawingContext;
using platform::graphics::Font;
using platform::graphics::FontWeight;
using platform::graphics::SystemSymbols;
using platform::quartz::Animation;
using namespace std::chrono_literals;

namespace TNBannerUI {
namespace {

// Used as is for the fill; the lit edge subtracts its own inset from it.
constexpr CGFloat kBoxCornerRadius = 24;
const Font kTitleFont = Font::system(12, FontWeight::Medium);

Animation fadeIn()
{
    return Animation::timingCurve(0.3, 0, 0.3, 1, 550ms);
}

// The presenter's 0.6 s fallback starts with the same dismissal and ends it by going to Hidden,
// which sets the visibility to 0 at once. A longer delay or a slower spring here would therefore
// be cut off partway.
Animation fadeOut()
{
    return Animation::spring(0.5, 1, 0).delay(30ms);
}

Animation sliderFollow()
{
    return Animation::spring(0.3, 1, 0);
}

// The box's background material, drawn as translucent fills: the glass kinds carry a lit edge.
void drawMaterial(DrawingContext& context, BannerMaterial material, CGRect box)
{
    context.beginPath();
    context.addRoundedRect(box, kBoxCornerRadius, CornerStyle::Continuous);
    switch (material) {
    case BannerMaterial::ControlCenterGlass: context.setFillColor(Color{0.14, 0.14, 0.16, 0.62}); break;
    case BannerMaterial::UltraThin: context.setFillColor(Color{0.18, 0.18, 0.19, 0.55}); break;
    case BannerMaterial::ClearGlass: context.setFillColor(Color{0.10, 0.10, 0.12, 0.30}); break;
    }
    context.fillPath();
    if (material == BannerMaterial::UltraThin)
        return;
    context.beginPath();
    // A 1-point line straddles its path, so the path is moved in by half a point to keep the
    // stroke inside the box. The radius shrinks equally, 24 to 23.5, which keeps both curves
    // concentric.
    context.addRoundedRect(CGRectInset(box, 0.5, 0.5), kBoxCornerRadius - 0.5, CornerStyle::Continuous);
    context.setStrokeColor(Color::white(material == BannerMaterial::ClearGlass ? 0.35 : 0.18));
    context.setLineWidth(1);
    context.strokePath();
}

} // namespace

std::shared_ptr<BannerView> BannerView::create(std::shared_ptr<SystemBannerPresenter> presenter, ColorSchemeContrast contrast)
{
    return std::make_shared<BannerView>(PassKey{}, std::move(presenter), contrast);
}

BannerView::BannerView(PassKey, std::shared_ptr<SystemBannerPresenter> presenter, ColorSchemeContrast contrast)
    : m_presenter(std::move(presenter)), m_contrast(contrast)
{
    // Set without animation, so the first drawing has the slider in place instead of sliding up
    // from 0.
    m_presentedFraction.set(displayedFraction());
}

void BannerView::appear()
{
    // The view owns both subscriptions, so a strong capture would keep it alive through its own
    // members. This needs an owning shared_ptr, which is why it is done here and not in the
    // constructor.
    std::weak_ptr<BannerView> weak = weak_from_this();
    // The phase's current value arrives at once: the reaction to the phase the view finds on screen.
    m_phaseSubscription = m_presenter->phase.publisher().removeDuplicates().sink([weak](const SystemBannerPresenter::Phase& phase) {
        if (auto self = weak.lock())
            self->reactToPhase(phase);
    });
    // The first value is dropped because the phase reaction above has already moved the slider to
    // the current content. Duplicates are judged by the content's operator==, so a content
    // differing only in image or callback causes no reaction; setFraction() still finds the new
    // callback, as it reads the presenter.
    m_contentSubscription = m_presenter->content.publisher().removeDuplicates().dropFirst().sink(
        [weak](const std::optional<VolumeSystemBannerContent>& content) {
            if (auto self = weak.lock())
                self->reactToContent(content);
        });
}

void BannerView::disappear()
{
    m_phaseSubscription.cancel();
    m_contentSubscription.cancel();
}

void BannerView::reactToPhase(SystemBannerPresenter::Phase phase)
{
    // Raised before anything else, so that a fade-out still running becomes stale. If Dismissing
    // made it 3 and Shown then makes it 4, the late completion carrying 3 does not end the new
    // showing.
    ++m_animationGeneration;
    switch (phase) {
    case SystemBannerPresenter::Phase::Hidden:
        m_visible = false;
        m_presentedVisibility.set(0);
        // Only Hidden clears the user's position: during Dismissing the slider stays where the
        // user left it while the box fades.
        m_localFraction.reset();
        m_dragStartFraction.reset();
        break;
    case SystemBannerPresenter::Phase::Shown:
        m_visible = true;
        m_presentedVisibility.animate(1, fadeIn());
        break;
    case SystemBannerPresenter::Phase::Dismissing: {
        m_visible = false;
        const int generation = m_animationGeneration;
        // Finishing sets the presenter's phase to Hidden, which comes back into this method
        // through the subscription while the view is on screen.
        m_presentedVisibility.animate(0, fadeOut(), [weak = weak_from_this(), generation] {
            auto self = weak.lock();
            if (self && self->m_animationGeneration == generation)
                self->m_presenter->finishDismiss();
        });
        break;
    }
    }
    followDisplayedFraction();
}

void BannerView::reactToContent(const std::optional<VolumeSystemBannerContent>& content)
{
    // Outside a drag the content's value takes over from the user's position. During one the local
    // position stays, or the slider would jump away from the pointer.
    if (!m_dragStartFraction)
        m_localFraction.reset();
    // The new content is announced before the presenter stores it, so the fraction is taken from it.
    followFraction(fractionOf(m_localFraction, content));
}

double BannerView::displayedFraction() const
{
    return fractionOf(m_localFraction, m_presenter->content.get());
}

// The user's position wins, even over a muted content. Without one, a missing or muted content
// gives 0, and otherwise the value is placed in its range: 30 in 20...60 gives (30 - 20) / 40 =
// 0.25.
double BannerView::fractionOf(std::optional<double> localFraction, const std::optional<VolumeSystemBannerContent>& content)
{
    if (localFraction)
        return *localFraction;
    if (!content || content->isMuted)
        return 0;
    const ClosedRange range = content->range;
    // Written as a negation so that a NaN bound is caught along with an empty or reversed range;
    // the division below then has a positive divisor.
    if (!(range.lower < range.upper))
        return 0;
    return std::clamp((content->value - range.lower) / (range.upper - range.lower), 0.0, 1.0);
}

void BannerView::setFraction(double fraction)
{
    // This is a copy, so the callback being run stays alive even if it presents a new content
    // before it returns.
    const auto content = m_presenter->content.get();
    if (!content)
        return;
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    // Stored before the callback runs, so code called from there already reads the new position,
    // and a different content presented from there can replace it outside a drag.
    m_localFraction = clamped;
    followDisplayedFraction();
    if (content->onValueChanged) {
        // The inverse of fractionOf(): 0.25 in 20...60 reports 20 + 0.25 * 40 = 30.
        const double value = content->range.lower + clamped * (content->range.upper - content->range.lower);
        content->onValueChanged(value, value);
    }
}

bool BannerView::acceptsInput() const
{
    const auto content = m_presenter->content.get();
    return !content || content->isEnabled;
}

void BannerView::dragChanged(CGFloat startX, CGFloat translationX)
{
    if (!acceptsInput())
        return;
    const CGFloat width = layout().slider.size.width;
    // The start is kept from the first call of a drag, and each call adds the whole distance moved
    // so far, not a step. On a slider 200 wide, a start at 50 moved by 30 gives 0.25 + 0.15 = 0.4.
    // Going past an end loses nothing, since only the sum is clamped.
    if (!m_dragStartFraction)
        m_dragStartFraction = startX / width;
    setFraction(*m_dragStartFraction + translationX / width);
}

void BannerView::dragEnded()
{
    if (!acceptsInput())
        return;
    // The local position stays set, so the slider does not jump back on release; the next
    // different content or Hidden clears it.
    m_dragStartFraction.reset();
}

void BannerView::pressQuieter()
{
    // Steps from the settled position and not the animated one, so quick presses add up in full:
    // 0.5, 0.4375, 0.375.
    if (acceptsInput())
        setFraction(displayedFraction() - kButtonStep);
}

void BannerView::pressLouder()
{
    // A muted content without a local position counts as 0, so the first press then gives 0.0625.
    if (acceptsInput())
        setFraction(displayedFraction() + kButtonStep);
}

void BannerView::followDisplayedFraction()
{
    followFraction(displayedFraction());
}

void BannerView::followFraction(double target)
{
    if (target != m_presentedFraction.value())
        m_presentedFraction.animate(target, sliderFollow());
}

BannerLayout BannerView::layout() const
{
    // The title height is passed as 0 here, while draw() measures the text.
    return BannerLayoutFor(displayedFraction(), 0);
}

double BannerView::presentedOpacity() const
{
    return std::clamp(m_presentedVisibility.presentationValue(), 0.0, 1.0);
}

// Runs from 0.9 when hidden to 1 when shown; a visibility of 0.5 gives 0.95.
double BannerView::presentedScale() const
{
    // A spring may overshoot a little; the box never grows past its size.
    return 0.9 + 0.1 * std::min(m_presentedVisibility.presentationValue(), 1.0);
}

std::string BannerView::title() const
{
    const auto content = m_presenter->content.get();
    if (content && content->displayName)
        return *content->displayName;
    // Volume banner title when the device has no name.
    return TNAudioResources::applicationLocalizedString("Sound");
}

BannerMaterial BannerView::material() const
{
    if (controlCenterGlass())
        return BannerMaterial::ControlCenterGlass;
    return MWOperatingSystemSupports2600() ? BannerMaterial::ClearGlass : BannerMaterial::UltraThin;
}

void BannerView::draw(DrawingContext& context) const
{
    context.save();
    // Nearly invisible, but it makes the whole view take the pointer.
    context.setFillColor(Color::white(0.0001));
    // Filled before the opacity and scale are set, so the fade does not shrink or weaken this
    // area.
    context.beginPath();
    context.addRect(CGRectMake(0, 0, BannerLayout::kViewSize.width, BannerLayout::kViewSize.height));
    context.fillPath();

    // Uses the animated fraction, unlike layout(), so the fill is drawn on its way to the target.
    const BannerLayout parts = BannerLayoutFor(m_presentedFraction.presentationValue(),
        context.measureText(title(), kTitleFont).height);
    context.setAlpha(presentedOpacity());
    const double scale = presentedScale();
    // Moving the anchor to the origin and back makes the box grow around that point instead of the
    // view's corner.
    context.translate(parts.scaleAnchor.x, parts.scaleAnchor.y);
    context.scale(scale, scale);
    context.translate(-parts.scaleAnchor.x, -parts.scaleAnchor.y);

    drawMaterial(context, material(), parts.box);
    context.setFillColor(Color::white());
    context.drawText(title(), kTitleFont, parts.title);

    context.save();
    context.setAlpha(acceptsInput() ? 1 : 0.5);
    SystemSymbols::draw(context, "speaker.fill", parts.quieterButton);
    SystemSymbols::draw(context, "speaker.wave.3.fill", parts.louderButton);
    context.setFillColor(Color::white(0.07));
    context.beginPath();
    context.addCapsule(parts.track, CornerStyle::Continuous);
    context.fillPath();
    if (m_contrast == ColorSchemeContrast::Increased) {
        context.setStrokeColor(Color::white(0.8));
        context.setLineWidth(1);
        context.beginPath();
        context.addCapsule(CGRectInset(parts.track, 0.5, 0.5), CornerStyle::Continuous);
        context.strokePath();
    }
    if (parts.fill) {
        context.setFillColor(Color::white());
        context.beginPath();
        context.addCapsule(*parts.fill, CornerStyle::Continuous);
        context.fillPath();
    }
    context.setFillColor(Color::white(0.08));
    context.beginPath();
    for (const CGRect& dot : parts.dots)
        context.addEllipse(dot);
    context.fillPath();
    context.restore();
    context.restore();
}

} // namespace TNBannerUI
