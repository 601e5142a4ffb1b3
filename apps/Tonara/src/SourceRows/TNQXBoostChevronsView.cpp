// TNQXBoostChevronsView: the flattened column, the staggered surge on the chevrons' layers, the white flash and the
// re-flattening that only the latest surge may do.
#include "TNQXBoostChevronsView.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/Dispatch/Queue.h"
#include "platform/QuartzCore/AnimationGroup.h"
#include "platform/QuartzCore/BasicAnimation.h"
#include "platform/QuartzCore/KeyframeAnimation.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/QuartzCore/Transaction.h"

#include "ModifierFlagMonitor.h"
#include "QXObjectFromInfo.h"
#include "TNQXBoostToggleFace.h"

using platform::graphics::DrawingContext;
using namespace platform::quartz;

namespace {

// Draws a column of boost chevrons and animates it when its value flips. While flattened, the
// chevrons' layers are hidden and the column's drawRect paints them itself, so a chevron that
// needs redrawing must also mark the column. vlSetViewValue starts surge on a change; surge brings
// the layers back, adds staggered animations and schedules reflatten. A generation counter lets
// only the latest surge flatten the column again.
constexpr double kSurgeSeconds = 0.36;
constexpr double kStaggerSeconds = 0.06;
constexpr double kTintFadeSeconds = 0.15;
constexpr double kSlowMotionScale = 4;
constexpr uint64_t kWatchedModifiers = ModifierFlagMonitor::kShiftKeyMask | ModifierFlagMonitor::kControlKeyMask
    | ModifierFlagMonitor::kOptionKeyMask | ModifierFlagMonitor::kCommandKeyMask;

// Ease-out into the peak, then a quick settle.
const std::vector<TimingFunction>& surgeTimingFunctions()
{
    // Two curves for the two intervals of a three-value animation; a keyframes call with another
    // number of values would need a different list.
    static const std::vector<TimingFunction> functions {{0, 0, 0.58, 1}, {0.3, 0, 0.2, 1}};
    return functions;
}

// Scales by `scale` about the centre of `bounds` and moves it `lift` along y.
CATransform3D surgePeak(CGRect bounds, double scale, double lift)
{
    const double midX = CGRectGetMidX(bounds);
    const double midY = CGRectGetMidY(bounds);
    // The translation cancels the shift that scaling about the origin gives the centre. With
    // bounds 10 wide and scale 1.3, midX is 5 and the offset is -1.5, so x = 5 maps to 6.5 - 1.5 =
    // 5.
    const CGAffineTransform peak {scale, 0, 0, scale, midX * (1 - scale), midY * (1 - scale) + lift};
    return CATransform3DMakeAffineTransform(peak);
}

std::shared_ptr<KeyframeAnimation> keyframes(
    const char* keyPath, std::vector<AnimationValue> values, std::vector<double> keyTimes)
{
    auto animation = KeyframeAnimation::animationWithKeyPath(keyPath);
    animation->setValues(std::move(values));
    animation->setKeyTimes(std::move(keyTimes));
    animation->setTimingFunctions(surgeTimingFunctions());
    return animation;
}

// How many device pixels one point of `context` spans vertically.
double deviceScale(const DrawingContext& context)
{
    const CGAffineTransform transform = context.currentTransform();
    // The length of the transformed unit y vector, which is unaffected by flipping or rotation: c
    // = 0 and d = -2 give 2.
    return std::hypot(transform.c, transform.d);
}

} // namespace

void TNQXBoostChevronView::drawRect(DrawingContext& context, CGRect dirty) const
{
    // The symbol's box sits low on its glyph; up is towards y = 0 in this flipped view.
    const double lift = deviceScale(context) >= 2 ? 0.5 : 1;
    // The lift is one device pixel at scale 1 and at scale 2. The flattened column and the tint
    // draw through this method too, so the glyph keeps the same offset in each.
    context.save();
    context.translate(0, isFlipped() ? -lift : lift);
    QXDrawView::drawRect(context, dirty);
    context.restore();
}

void TNQXBoostChevronView::markFlattenedColumn()
{
    auto column = std::dynamic_pointer_cast<TNQXBoostChevronsView>(superview());
    // While the column is not flattened the chevron's own layer shows the change, so the column
    // needs no redraw.
    if (column && column->flattened())
        column->vlSetNeedsDisplay();
}

void TNQXBoostChevronView::vlSetNeedsDisplay(bool needs)
{
    QXDrawView::vlSetNeedsDisplay(needs);
    if (needs)
        markFlattenedColumn();
}

bool TNQXBoostChevronView::vlUpdateContentSize()
{
    markFlattenedColumn();
    return QXDrawView::vlUpdateContentSize();
}

void TNQXBoostChevronView::viewDidChangeBackingProperties()
{
    QXDrawView::viewDidChangeBackingProperties();
    // The lift in drawRect depends on the backing scale. Going through the override also marks a
    // flattened column.
    vlSetNeedsDisplay();
}

double TNQXBoostChevronsView::SurgeTiming::total(size_t count) const
{
    // Three chevrons at normal speed take 2 * 0.06 + 0.36 = 0.48 seconds. The test for zero keeps
    // the unsigned subtraction from wrapping on an empty column.
    return static_cast<double>(count > 0 ? count - 1 : 0) * stagger + duration;
}

TNQXBoostChevronsView::SurgeTiming TNQXBoostChevronsView::SurgeTiming::forScale(double scale)
{
    return {kSurgeSeconds * scale, kStaggerSeconds * scale, kTintFadeSeconds * scale};
}

TNQXBoostChevronsView::SurgeTiming TNQXBoostChevronsView::currentTiming()
{
    const uint64_t held = ModifierFlagMonitor::shared().modifiersPressed.get() & kWatchedModifiers;
    // Shift must be the only watched modifier held. It stretches a 0.36 second surge to 1.44
    // seconds, while Shift with Option runs at normal speed.
    return SurgeTiming::forScale(held == ModifierFlagMonitor::kShiftKeyMask ? kSlowMotionScale : 1);
}

std::vector<std::shared_ptr<platform::appkit::View>> TNQXBoostChevronsView::sortedChevrons() const
{
    std::vector<std::shared_ptr<platform::appkit::View>> chevrons;
    for (const auto& subview : subviews()) {
        if (std::dynamic_pointer_cast<TNQXBoostChevronView>(subview))
            chevrons.push_back(subview);
    }
    return TNQXBoostToggleFace::sortedTopDown(std::move(chevrons), isFlipped());
}

void TNQXBoostChevronsView::vlDidAttachToModel()
{
    QXDrawView::vlDidAttachToModel();
    // The first value after attaching never surges.
    m_isOn.reset();
    syncLayerVisibility();
}

bool TNQXBoostChevronsView::vlSetViewValue(const std::optional<Value>& value)
{
    QXDrawView::vlSetViewValue(value);
    const bool on = value && (value->isNumber() || value->isBoolean()) && value->boolValue().value_or(false);
    // Keeps the old state for the comparison below. It is empty for the first value after
    // attaching, so that value is drawn without a surge, as is a repeated one.
    const std::optional<bool> previous = std::exchange(m_isOn, on);
    vlSetNeedsDisplay();
    if (previous && *previous != on)
        surge(on);
    return false;
}

void TNQXBoostChevronsView::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    syncLayerVisibility();
}

void TNQXBoostChevronsView::syncLayerVisibility()
{
    for (const auto& chevron : sortedChevrons()) {
        chevron->adoptBackingLayer();
        // The chevron's own hidden state is kept, so leaving the flattened mode does not reveal a
        // chevron that should stay hidden.
        if (const auto& layer = chevron->layer())
            layer->setHidden(m_flattened || chevron->isHidden());
    }
}

void TNQXBoostChevronsView::setFlattenedNow(bool flattened)
{
    m_flattened = flattened;
    const bool disabled = Transaction::disableActions();
    Transaction::begin();
    // With actions on, the change of hidden would fade implicitly. The caller's setting is saved
    // above and put back before the commit.
    Transaction::setDisableActions(true);
    syncLayerVisibility();
    Transaction::setDisableActions(disabled);
    Transaction::commit();
    vlSetNeedsDisplay();
    // Draws the column at once, so that its painted chevrons change over together with the layers;
    // a delayed draw could briefly show them twice or not at all.
    if (auto layer = this->layer())
        layer->displayIfNeeded();
}

void TNQXBoostChevronsView::removeTints()
{
    for (const auto& tint : m_tints)
        tint->removeFromSuperlayer();
    m_tints.clear();
}

void TNQXBoostChevronsView::surge(bool on)
{
    // The new value is already stored and a redraw requested, so the column still updates, just
    // without motion.
    if (!window() || platform::appkit::Workspace::shared().accessibilityDisplayShouldReduceMotion())
        return;
    if (m_flattened)
        setFlattenedNow(false);
    removeTints();
    // Makes a reflatten still pending from an earlier surge out of date.
    const int generation = ++m_surgeGeneration;

    const SurgeTiming timing = currentTiming();
    std::vector<std::shared_ptr<platform::appkit::View>> order = sortedChevrons();
    // A weak reference, so the pending timer does not keep a removed column alive.
    const std::weak_ptr<TNQXBoostChevronsView> weakSelf
        = std::static_pointer_cast<TNQXBoostChevronsView>(shared_from_this());
    platform::dispatch::Queue::main()->after(
        std::chrono::duration_cast<platform::dispatch::Duration>(
            std::chrono::duration<double>(timing.reflattenAfter(order.size()))),
        [weakSelf, generation] {
            if (auto self = weakSelf.lock())
                self->reflatten(generation);
        });

    // Turning on rises from the bottom; turning off falls from the top.
    if (on)
        std::reverse(order.begin(), order.end());
    const double start = CACurrentMediaTime();
    // In a flipped column up is towards smaller y, so the sign turns. Turning on then lifts by -3,
    // towards the top, and turning off moves by +2, downwards.
    const double up = isFlipped() ? -1 : 1;
    for (size_t index = 0; index < order.size(); ++index) {
        const auto& chevron = order[index];
        const auto& layer = chevron->layer();
        if (!layer)
            continue;
        const CATransform3D peak
            = on ? surgePeak(layer->bounds(), 1.3, 3 * up) : surgePeak(layer->bounds(), 0.85, -2 * up);
        // The peak falls at 0.4 of the duration, which is 0.144 seconds into a normal surge.
        std::vector<std::shared_ptr<LayerAnimation>> parts {
            keyframes("transform", {CATransform3DIdentity, peak, CATransform3DIdentity}, {0, 0.4, 1})};
        if (on) {
            auto dip = keyframes("opacity", {0.0, -0.5, 0.0}, {0, 0.25, 1});
            // Additive values are added to the layer's opacity, so a chevron at 1 dips to 0.5 and
            // comes back to 1.
            dip->setAdditive(true);
            parts.push_back(dip);
        }
        auto group = AnimationGroup::animation();
        group->setAnimations(std::move(parts));
        group->setDuration(timing.duration);
        // All chevrons share one start time; the third, with index 2, begins 0.12 seconds after it
        // at normal speed.
        group->setBeginTime(start + static_cast<double>(index) * timing.stagger);
        // An animation still running under this key from an earlier surge is replaced.
        layer->addAnimation(group, kSurgeKey);
        if (!on)
            addTintFade(static_cast<TNQXBoostChevronView&>(*chevron), start, timing.tintFade);
    }
}

void TNQXBoostChevronsView::addTintFade(TNQXBoostChevronView& chevron, double start, double fade)
{
    const auto& chevronLayer = chevron.layer();
    if (!chevronLayer)
        return;
    auto tint = Layer::create();
    tint->setName("tnBoostTint");
    tint->setFrame(chevronLayer->bounds());
    auto window = this->window();
    tint->setContentsScale(window ? window->backingScaleFactor() : chevronLayer->contentsScale());
    // The tint's resting opacity, which keeps it invisible once the flash has ended and until
    // removeTints takes it away.
    tint->setOpacity(0);
    // A strong reference would form a cycle: the chevron owns its layer, the layer owns the tint,
    // and the tint's drawer would own the chevron.
    const std::weak_ptr<platform::appkit::View> weakChevron = chevron.shared_from_this();
    const bool layerFlipped = tint->isGeometryFlipped();
    // The chevron's silhouette in white.
    tint->setContentDrawer([weakChevron, layerFlipped](DrawingContext& context, CGRect bounds) {
        auto chevron = weakChevron.lock();
        if (!chevron)
            return;
        context.save();
        // Turns the drawing over when view and layer disagree on direction: at height 8, y = 0
        // maps to 8 and y = 8 to 0.
        if (chevron->isFlipped() != layerFlipped) {
            context.translate(0, bounds.size.height);
            context.scale(1, -1);
        }
        // Isolates the glyph so that SourceIn keeps the white fill just where the chevron has
        // drawn, whatever the context already holds.
        context.beginTransparencyLayer();
        chevron->drawRect(context, chevron->bounds());
        context.setBlendMode(platform::graphics::CompositeOperation::SourceIn);
        context.setFillColor(platform::graphics::Color::white());
        context.beginPath();
        context.addRect(chevron->bounds());
        context.fillPath();
        context.endTransparencyLayer();
        context.restore();
    });
    tint->setNeedsDisplay();
    chevronLayer->addSublayer(tint);
    m_tints.push_back(tint);

    auto flash = BasicAnimation::animationWithKeyPath("opacity");
    flash->setFromValue(1.0);
    flash->setToValue(0.0);
    flash->setDuration(fade);
    flash->setBeginTime(start);
    flash->setTimingFunction(TimingFunction::easeInEaseOut());
    tint->addAnimation(flash, kTintFadeKey);
}

// If a second surge starts before the first has ended, the first timer arrives with generation 1
// while the counter is at 2 and leaves the tints and layers alone.
void TNQXBoostChevronsView::reflatten(int generation)
{
    // A newer surge owns the column now.
    if (generation != m_surgeGeneration)
        return;
    removeTints();
    if (!m_flattened)
        setFlattenedNow(true);
}

void TNQXBoostChevronsView::drawRect(DrawingContext& context, CGRect dirty) const
{
    QXDrawView::drawRect(context, dirty);
    // Outside the flattened mode the chevrons' layers are visible, and painting them here as well
    // would double them.
    if (!m_flattened)
        return;
    for (const auto& chevron : sortedChevrons()) {
        if (chevron->isHidden())
            continue;
        const CGRect frame = chevron->frame();
        context.save();
        // Moves the origin to the chevron's frame, because its drawRect works in its own bounds;
        // save and restore keep one chevron's shift from reaching the next.
        context.translate(frame.origin.x, frame.origin.y);
        if (chevron->isFlipped() != isFlipped()) {
            context.translate(0, frame.size.height);
            context.scale(1, -1);
        }
        chevron->drawRect(context, chevron->bounds());
        context.restore();
    }
}

void TNQXRegisterBoostChevronViews()
{
    // Guards this function by itself, so it may also be called apart from the area's other
    // registrations.
    static std::once_flag registered;
    std::call_once(registered, [] {
        TNQXRegisterBoostToggleViews();
        QXRegisterInfoClass("TNQXBoostChevronsView", [] { return std::make_shared<TNQXBoostChevronsView>(); });
        QXRegisterInfoClass("TNQXBoostChevronView", [] { return std::make_shared<TNQXBoostChevronView>(); });
    });
}
