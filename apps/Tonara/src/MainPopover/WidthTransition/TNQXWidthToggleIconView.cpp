// TNQXWidthToggleIconView: the icon's art and node, its follow of the window's spring and its drawing.
#include "TNQXWidthToggleIconView.h"

#include <cmath>
#include <mutex>

#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/QuartzCore/DisplayLink.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/QuartzCore/SpringAnimation.h"

#include "MWVoiceOver.h"
#include "MarkupFlexHostView.h"
#include "ObservedPublishers.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXMarkupColor.h"
#include "QXPainter.h"
#include "TNAnimationStatus.h"
#include "TNQXInnerShadowPainter.h"
#include "TNQXMarkupPopoverWindow.h"
#include "TNQXTitleBarMarkup.h"
#include "TNQXWidthProgress.h"
#include "TNQXWidthSpring.h"
#include "WindowMode.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// The window mode lives as long as the process; the publisher holds its root weakly, so this one is never let go.
const std::shared_ptr<WindowMode>& iconWindowModeRoot()
{
    // The deleter does nothing because the shared mode is not owned here, and the pointer itself
    // is allocated and never freed, so weak references to it do not expire during static
    // destruction.
    static const auto& root = *new std::shared_ptr<WindowMode>(&WindowMode::shared(), [](WindowMode*) { });
    return root;
}

Value accentColour()
{
    return Value(QXMarkupColor::catalog("AccentColor").info());
}

Value numbers(std::initializer_list<std::pair<const char*, double>> pairs)
{
    Dictionary dictionary;
    for (const auto& [key, number] : pairs)
        dictionary.set(key, markupCGFloat(number));
    return Value(std::move(dictionary));
}

Value arrowHead(const char* path, double shift, double centreX)
{
    // The horizontal scale runs from 1 through 0 to -1, so the head is flat at half progress and
    // mirrored about centreX at the end. For the left head, centred on 5, the mirroring alone
    // takes the tip from x 3 to x 7.
    const Array stops {
        Value(Dictionary {{"at", markupCGFloat(0)}, {"x", markupCGFloat(1)}}),
        Value(Dictionary {{"at", markupCGFloat(0.5)}, {"x", markupCGFloat(0)}, {"ease", Value("in")}}),
        Value(Dictionary {{"at", markupCGFloat(1)}, {"x", markupCGFloat(-1)}, {"ease", Value("out")}}),
    };
    return Value(Dictionary {
        {"path", Value(path)},
        {"fill", accentColour()},
        {"animate", Value(Dictionary {
                        {"translate", numbers({{"x", shift}})},
                        {"scale", Value(Dictionary {{"stops", Value(stops)}, {"cx", markupCGFloat(centreX)}, {"cy", markupCGFloat(11)}})},
                    })},
    });
}

bool followsAreAllowed()
{
    // Any one of the three conditions is enough to rule out following; the icon is then only
    // marked for redrawing when the mode changes.
    return !TNAnimationStatus::animationsDisabled() && !platform::appkit::Workspace::shared().accessibilityDisplayShouldReduceMotion()
        && !MWIsVoiceOverActive();
}

// The width the payload's running "bounds" spring has reached now, if one runs.
std::optional<double> springingWidth(const platform::quartz::Layer& layer)
{
    for (const auto& key : layer.animationKeys()) {
        auto spring = std::dynamic_pointer_cast<const platform::quartz::SpringAnimation>(layer.animationForKey(key));
        if (!spring || spring->keyPath() != "bounds" || !spring->fromValue() || !spring->toValue())
            continue;
        // The end values can hold other types, so an animation without two rectangles is passed
        // over and the search goes on.
        const auto* from = std::get_if<CGRect>(&*spring->fromValue());
        const auto* to = std::get_if<CGRect>(&*spring->toValue());
        if (!from || !to)
            continue;
        // A begin time of zero counts as not started and one in the future is held at zero elapsed
        // seconds, so both give the starting width.
        const double elapsed = spring->beginTime() > 0 ? std::max(CACurrentMediaTime() - spring->beginTime(), 0.0) * spring->speed() : 0;
        const double fraction = springStepResponse(elapsed, spring->stiffness(), spring->damping(), spring->mass(), spring->initialVelocity());
        // The fraction is not clamped, so the width may pass the target while the spring
        // overshoots. Going from 430 to 696, a fraction of 0.5 gives 563.
        return from->size.width + (to->size.width - from->size.width) * fraction;
    }
    return std::nullopt;
}

} // namespace

const Value& widthToggleIconArt()
{
    // Built at the first call and kept for the life of the process. The frame widens about a fixed
    // centre: x 10 with width 6 and x 3 with width 20 both centre on 13, the middle of the 26 wide
    // view box.
    static const auto* art = new Value(Dictionary {
        {"viewBox", numbers({{"w", 26}, {"h", 22}})},
        {"art", Value(Array {
                    Value(Dictionary {
                        {"rect", numbers({{"x", 10}, {"y", 4}, {"w", 6}, {"h", 14}, {"rx", 2}})},
                        {"stroke", accentColour()},
                        {"strokeWidth", markupCGFloat(2)},
                        {"fill", Value("none")},
                        {"animate", Value(Dictionary {{"x", numbers({{"to", 3}})}, {"w", numbers({{"to", 20}})}})},
                    }),
                    arrowHead("M7,7 L7,15 L3,11 Z", 3, 5),
                    arrowHead("M19,7 L19,15 L23,11 Z", -3, 21),
                })},
    });
    return *art;
}

QXMarkupNode makeWidthToggleIconMarkup()
{
    QXMarkupNode icon;
    icon.attributes = QXMarkupNode::makeAttributes({
        {"nsClass", Value(QXClass("TNQXWidthToggleIconView"))},
        {"qxForePainter", Value(Dictionary {
                              {"nsClass", Value(QXClass("TNQXArtPainter"))},
                              {"qxArt", widthToggleIconArt()},
                              {"qxHAlign", markupCGFloat(0.5)},
                              {"qxVAlign", markupCGFloat(0.5)},
                              {"qxTintColor", accentColour()},
                          })},
        {"qxForegroundStyleLocked", Value(true)},
        {"axIsIgnored", Value(true)},
    });
    icon.generatedNameStem = "widthToggleIcon";
    return icon;
}

void TNQXWidthToggleIconView::install()
{
    static std::once_flag installed;
    // The painters and the view class are registered before the title bar gets its factory,
    // because the icon's markup refers to them by class name.
    std::call_once(installed, [] {
        TNQXRegisterMarkupViewPainters();
        QXRegisterInfoClass("TNQXWidthToggleIconView", [] { return std::make_shared<TNQXWidthToggleIconView>(); });
        TNQXTitleBarMarkup::widthToggleIcon() = [] { return makeWidthToggleIconMarkup(); };
    });
}

TNQXWidthToggleIconView::~TNQXWidthToggleIconView() = default;

platform::Result<void> TNQXWidthToggleIconView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // A failure in the base class is returned before anything is subscribed, so a later call can
    // still set up the observer.
    if (auto base = QXDrawView::vlSetInfo(info); !base)
        return base;
    // Info may be set more than once; the flag keeps it to a single subscription.
    if (!m_observingWindowMode) {
        m_observingWindowMode = true;
        // The view holds the observer, so the closure takes a weak reference; a strong one would
        // form a cycle and keep the view alive. shared_from_this needs a view already owned by a
        // shared_ptr, which rules out doing this in the constructor.
        std::weak_ptr<TNQXWidthToggleIconView> weak = std::static_pointer_cast<TNQXWidthToggleIconView>(shared_from_this());
        m_windowModeObserver = observedBoolPublisher([](WindowMode& mode) { return mode.windowExpanded(); }, iconWindowModeRoot())
                                   .sink([weak](bool) {
                                       if (auto icon = weak.lock())
                                           icon->windowModeDidChange();
                                   });
    }
    return {};
}

void TNQXWidthToggleIconView::windowModeDidChange()
{
    // Marked before the checks, so the icon is redrawn for the new mode even when it does not
    // follow the width.
    setNeedsDisplay(true);
    if (!window() || !followsAreAllowed())
        return;
    // A positive deadline is also the sign that a follow is running. Another mode change during a
    // follow simply moves the deadline on and keeps the same display link.
    m_followDeadline = CACurrentMediaTime() + kFollowSeconds;
    vlHelper().setAnimating(true);
    if (!m_frames) {
        std::weak_ptr<TNQXWidthToggleIconView> weak = std::static_pointer_cast<TNQXWidthToggleIconView>(shared_from_this());
        m_frames = platform::quartz::DisplayLink::create(kFramesPerSecond, [weak](platform::quartz::DisplayLink&) {
            if (auto icon = weak.lock())
                (void)icon->vlAnimate(false);
        });
    }
    m_frames->setPaused(false);
}

bool TNQXWidthToggleIconView::vlAnimate(bool end)
{
    // Without a running follow this reports completion at once, so a late frame or an extra call
    // changes nothing.
    if (!(m_followDeadline > 0))
        return true;
    const double progress = currentWidthProgress();
    // A redraw is requested only when the progress differs from what drawRect last recorded, so
    // frames in which the width stands still cost no drawing.
    if (progress != m_drawnProgress)
        setNeedsDisplay(true);
    const double target = WindowMode::shared().windowExpanded() ? 1 : 0;
    // The follow goes on only while no end is asked for, the deadline has not passed and the
    // target is still away. With target 1, a progress of 0.9995 is 0.0005 off and ends it.
    if (!end && CACurrentMediaTime() <= m_followDeadline && std::abs(progress - target) >= kArrivedWithin)
        return false;
    stopFollowing();
    setNeedsDisplay(true);
    return true;
}

void TNQXWidthToggleIconView::stopFollowing()
{
    m_followDeadline = 0;
    vlHelper().setAnimating(false);
    // The link is paused, not released, so the next mode change can resume it.
    if (m_frames)
        m_frames->setPaused(true);
}

void TNQXWidthToggleIconView::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    // Outside a window there is no width to follow, so a running follow ends here instead of
    // waiting for its deadline.
    if (!window() && m_followDeadline > 0)
        stopFollowing();
}

double TNQXWidthToggleIconView::currentWidthProgress() const
{
    auto shownIn = window();
    if (auto* popover = dynamic_cast<const TNQXMarkupPopoverWindow*>(shownIn.get())) {
        const auto& payload = popover->payloadView();
        if (payload && payload->layer()) {
            // The running spring is asked first because the layer's bounds hold the model value,
            // which does not move with an animation.
            const double width = springingWidth(*payload->layer()).value_or(payload->layer()->bounds().size.width);
            return widthProgressForContentWidth(width);
        }
    }
    // The leading colons reach the free function; without them the name would find this member.
    return ::currentWidthProgress(*this);
}

void TNQXWidthToggleIconView::drawRect(platform::graphics::DrawingContext& context, CGRect) const
{
    // Recorded even if no painter is found below, because vlAnimate compares against it to decide
    // on the next redraw.
    m_drawnProgress = currentWidthProgress();
    auto& element = const_cast<TNQXWidthToggleIconView&>(*this).vlHelper();
    const auto& painters = element.cachedPainters();
    auto fore = painters.find("qxForePainter");
    if (fore == painters.end())
        return;
    platform::graphics::GraphicsContext::Scope scope(platform::graphics::GraphicsContext::borrowing(&context));
    // The painter receives the progress as its value and the whole bounds as its area, whatever
    // part was marked dirty.
    fore->second->drawInRect(CGRectMake(0, 0, bounds().size.width, bounds().size.height), Value(m_drawnProgress));
}
