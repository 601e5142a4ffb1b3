// TNQXDeviceLevelMeterView: the bar's geometry, its two strips and clips, the meter's choice and its timer; and the
// classes registered for markup.
#include "TNQXDeviceLevelMeterView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/ColorCatalog.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Path.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/Transaction.h"

#include "DeviceLevelMeters.h"
#include "DeviceSettingsControlsMarkup.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXMaxVolumeLinkPainter.h"
#include "QXObjectFromInfo.h"
#include "TNQXDevicesWindowModel.h"
#include "TNQXModelChangeObserver.h"

using platform::quartz::Layer;
using platform::quartz::Transaction;

namespace {

// Shows a level by moving the edges of two clips over strips already painted, so a new level needs
// no repaint. Entering a window attaches the layers and observers; chooseMeter then picks a meter
// for the model's device, and refreshTimer starts a timer only when there is a meter and the
// window is visible. Each tick calls updateBar, which turns the level into a lit count and moves
// the clips. The meter, its address and its timer are given up together in stopMeter, which
// therefore runs before another meter is made.
constexpr double kBarInset = 116;   // 29 gaps of 4, and the 30 segments of 1 the narrowest bar still has.
constexpr double kUnlitWhiteDark = 0.24;
constexpr double kUnlitWhiteLight = 0.9;
constexpr auto kMeterTolerance = std::chrono::microseconds(1'000'000 / 120);
constexpr auto kMeterInterval = std::chrono::microseconds(1'000'000 / 30);

std::shared_ptr<Layer> makeMeterLayer(bool clips)
{
    auto layer = Layer::create();
    // With the anchor at the origin corner, a layer's position is where its origin lies; updateBar
    // relies on this when it shifts the unlit strip.
    layer->setAnchorPoint(CGPointMake(0, 0));
    layer->setMasksToBounds(clips);
    return layer;
}

// Changes of the layers jump: each frame sets where the level is now.
template<typename Work>
void withoutLevelAnimations(Work work)
{
    Transaction::begin();
    // Layer changes animate implicitly by default, and such an animation lasts longer than the
    // 1/30 s between two ticks.
    Transaction::setDisableActions(true);
    work();
    Transaction::commit();
}

platform::graphics::Color unlitColour(const platform::appkit::Appearance& look)
{
    // A colour from the catalogue wins. The greys are the fallback, and the light one also serves
    // when neither appearance name matches.
    if (auto named = platform::appkit::ColorCatalog::colorNamed("controlBackDisabled"))
        return named->resolved();
    const auto match = look.bestMatchFromAppearancesWithNames({platform::appkit::kAppearanceNameDarkAqua, platform::appkit::kAppearanceNameAqua});
    return platform::graphics::Color::grey(match == std::string(platform::appkit::kAppearanceNameDarkAqua) ? kUnlitWhiteDark : kUnlitWhiteLight);
}

platform::graphics::Color litColour()
{
    if (auto accent = platform::appkit::ColorCatalog::colorNamed("AccentColor"))
        return accent->resolved();
    return platform::appkit::SystemColors::systemBlueColor().resolved();
}

} // namespace

double TNQXDeviceLevelMeterView::Geometry::splitPoint(int lit, double width) const
{
    // At width 266 the pitch is 9, so 18 lit segments end at 18 * 9 - 2 = 160, between segment
    // edges at 158 and 162. None lit gives -2, raised to 0; 30 lit gives 268, cut to 266. The
    // inner max keeps the upper bound from falling below the lower one, which std::clamp requires.
    return std::clamp(lit * pitch - kSegmentGap / 2, 0.0, std::max(width, 0.0));
}

TNQXDeviceLevelMeterView::Geometry TNQXDeviceLevelMeterView::geometry(double width)
{
    // A width of 176 gives segments of 2 and a pitch of 6. At 100 the quotient is negative and the
    // floor of 1 applies.
    const double segment = std::max((width - kBarInset) / kSegmentCount, 1.0);
    return {segment, segment + kSegmentGap};
}

int TNQXDeviceLevelMeterView::litSegments(bool active, float level)
{
    // Written as a negated comparison so that NaN also lights nothing and never reaches the
    // conversion to int.
    if (!active || !(level > 0))
        return 0;
    // In the meter's own single precision, so that a level of 0.6 lights 18 and not 19.
    return int(std::ceil(std::min(level, 1.0f) * float(kSegmentCount)));
}

bool TNQXDeviceLevelMeterView::canMeter(const HDXDevice& device)
{
    return device.isInput() && device.isConnected() && !hiddenFromUI(device) && !outputOnly(device);
}

TNQXDeviceLevelMeterView::TNQXDeviceLevelMeterView(CGRect frame) : QXDrawView(frame)
{
    setUp();
}

TNQXDeviceLevelMeterView::~TNQXDeviceLevelMeterView()
{
    if (m_occlusionObserver)
        platform::observation::NotificationCenter::defaultCenter().removeObserver(m_occlusionObserver);
    // A meter still held at destruction is handed back here.
    stopMeter();
}

std::shared_ptr<TNQXDeviceLevelMeterView> TNQXDeviceLevelMeterView::self()
{
    // Needs a shared_ptr that already owns the view, so it cannot be called from the constructor.
    // The strips' drawers, which capture a weak pointer, are therefore set on entering a window
    // and not in setUp.
    return std::static_pointer_cast<TNQXDeviceLevelMeterView>(shared_from_this());
}

void TNQXDeviceLevelMeterView::setUp()
{
    setWantsLayer(true);
    // The view's own layer does not clip. The cutting is left to the two clip layers below, each
    // of which holds a full-width strip.
    setLayer(makeMeterLayer(false));
    setAccessibilityRole(platform::appkit::kAccessibilityStaticTextRole);
    setAccessibilityLabel(std::string("Input level"));
    m_litClip = makeMeterLayer(true);
    m_unlitClip = makeMeterLayer(true);
    m_litStrip = makeMeterLayer(false);
    m_unlitStrip = makeMeterLayer(false);
    m_litClip->addSublayer(m_litStrip);
    m_unlitClip->addSublayer(m_unlitStrip);
}

void TNQXDeviceLevelMeterView::drawStrip(platform::graphics::DrawingContext& context, bool lit) const
{
    const CGRect area = bounds();
    const Geometry bar = geometry(area.size.width);
    const std::shared_ptr<const platform::appkit::Appearance> look = effectiveAppearance();
    // The colours are resolved inside the lambda because it runs with the view's appearance as the
    // current one; resolved outside, they could follow a different appearance.
    const auto fill = [&] {
        context.setFillColor(lit ? litColour() : unlitColour(*look));
        for (int segment = 0; segment < kSegmentCount; ++segment) {
            platform::graphics::Path shape;
            shape.addRoundedRect(CGRectMake(segment * bar.pitch, 0, bar.segmentWidth, area.size.height), kCornerRadius);
            context.beginPath();
            context.addPath(shape);
            context.fillPath();
        }
    };
    if (look)
        look->performAsCurrentDrawingAppearance(fill);
    else
        fill();
}

void TNQXDeviceLevelMeterView::layOutStrips()
{
    const CGRect area = bounds();
    const auto shownIn = window();
    // Without a window there is no backing scale to ask for, so 2 is assumed.
    const double scale = shownIn ? shownIn->backingScaleFactor() : 2;
    withoutLevelAnimations([&] {
        layer()->setFrame(area);
        for (const auto& strip : {m_litStrip, m_unlitStrip}) {
            strip->setFrame(CGRectMake(0, 0, area.size.width, area.size.height));
            strip->setContentsScale(scale);
        }
    });
    // Forgetting the count forces updateBar to place the clips again: their frames depend on the
    // size as well as on the level.
    m_shownSegments.reset();
    updateBar();
}

void TNQXDeviceLevelMeterView::updateBar()
{
    const int lit = m_meter ? litSegments(m_meter->active(), m_meter->rmsStereoMax()) : 0;
    // An empty optional equals no number, so the first call after a reset goes on even with 0 lit.
    if (m_shownSegments == lit)
        return;
    m_shownSegments = lit;
    const CGRect area = bounds();
    const double split = geometry(area.size.width).splitPoint(lit, area.size.width);
    withoutLevelAnimations([&] {
        m_litClip->setFrame(CGRectMake(0, 0, split, area.size.height));
        m_unlitClip->setFrame(CGRectMake(split, 0, area.size.width - split, area.size.height));
        // The strip moves left by as much as its clip moved right, so the unlit segments stay
        // where they are: with a split of 160, the strip lies at -160 inside a clip at 160, which
        // is 0 in the view.
        m_unlitStrip->setPosition(CGPointMake(-split, 0));
    });
}

void TNQXDeviceLevelMeterView::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    // What belonged to the former window is given up first, since the view may be entering another
    // window or none. With none, the method ends below holding no meter, timer or observer.
    stopMeter();
    m_modelObserver.reset();
    if (m_occlusionObserver) {
        platform::observation::NotificationCenter::defaultCenter().removeObserver(m_occlusionObserver);
        m_occlusionObserver.reset();
    }
    const std::shared_ptr<platform::appkit::Window> shownIn = window();
    if (!shownIn)
        return;
    std::weak_ptr<TNQXDeviceLevelMeterView> weak = self();
    // The layers stay attached when the view changes windows, so the drawers and sublayers are set
    // up once.
    if (m_litClip->superlayer() != layer()) {
        // The strips draw with the view's look at the moment they draw; once the view is gone they draw nothing.
        const auto drawer = [weak](bool lit) {
            return [weak, lit](platform::graphics::DrawingContext& context, CGRect) {
                if (auto view = weak.lock())
                    view->drawStrip(context, lit);
            };
        };
        m_litStrip->setContentDrawer(drawer(true));
        m_unlitStrip->setContentDrawer(drawer(false));
        layer()->addSublayer(m_unlitClip);
        layer()->addSublayer(m_litClip);
    }
    layOutStrips();
    observeModel();
    // Registered for this window alone, which is why a move to another window has to replace it.
    m_occlusionObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(
        platform::appkit::kWindowDidChangeOcclusionStateNotification, shownIn.get(), platform::dispatch::Queue::main(),
        [weak](const platform::observation::Notification&) {
            if (auto view = weak.lock())
                view->refreshTimer();
        });
    // The choice waits for a later turn of the main queue. By then the view may be gone, which the
    // weak pointer covers, or out of its window, which chooseMeter checks.
    platform::dispatch::Queue::main()->async([weak] {
        if (auto view = weak.lock())
            view->chooseMeter();
    });
}

void TNQXDeviceLevelMeterView::vlDidAttachToModel()
{
    QXDrawView::vlDidAttachToModel();
    // The model may be attached before or after the view enters a window. Both routes observe it
    // and choose a meter; before there is a window, chooseMeter returns at once.
    observeModel();
    chooseMeter();
}

void TNQXDeviceLevelMeterView::observeModel()
{
    // Dropped before the early return below, so that a view whose new model leads to no window
    // model stops following the old one.
    m_modelObserver.reset();
    QXElement* helper = vlHelperMaybe(*this);
    const std::shared_ptr<QXModelBase> model = helper ? helper->model() : nullptr;
    TNQXDevicesWindowModel* devices = model ? DeviceSettingsControlsMarkup::windowModelOf(*model) : nullptr;
    if (!devices)
        return;
    std::weak_ptr<TNQXDeviceLevelMeterView> weak = self();
    m_modelObserver = TNQXModelChangeObserver::create(devices->shared_from_this(), [weak] {
        if (auto view = weak.lock())
            view->chooseMeter();
    });
}

void TNQXDeviceLevelMeterView::viewDidChangeBackingProperties()
{
    QXDrawView::viewDidChangeBackingProperties();
    layOutStrips();
}

void TNQXDeviceLevelMeterView::viewFrameDidChange(CGRect oldFrame)
{
    QXDrawView::viewFrameDidChange(oldFrame);
    if (oldFrame.size.width != frame().size.width || oldFrame.size.height != frame().size.height)
        layOutStrips();
}

void TNQXDeviceLevelMeterView::chooseMeter()
{
    if (!window())
        return;
    QXElement* helper = vlHelperMaybe(*this);
    const std::shared_ptr<QXModelBase> model = helper ? helper->model() : nullptr;
    TNQXDevicesWindowModel* devices = model ? DeviceSettingsControlsMarkup::windowModelOf(*model) : nullptr;
    const std::shared_ptr<HDXDevice> candidate = devices ? devices->selectedMeterDevice() : nullptr;
    if (!candidate || !canMeter(*candidate)) {
        // This order matters: with the meter gone, updateBar counts 0 lit segments and empties the
        // bar.
        stopMeter();
        updateBar();
        return;
    }
    const std::string address = candidate->reference().string();
    // Devices are compared by reference string and not by pointer, so another object for the same
    // device keeps the running meter.
    if (m_meter && m_meterAddress == address) {
        refreshTimer();
        return;
    }
    stopMeter();
    m_meter = DeviceLevelMeters::installed().make(candidate);
    // When no meter could be made the address stays empty too, and the next call tries again,
    // because the early return above requires a meter.
    m_meterAddress = m_meter ? std::optional<std::string>(address) : std::nullopt;
    refreshTimer();
}

void TNQXDeviceLevelMeterView::stopMeter()
{
    // The timer ends before its meter is given up, so none is left ticking with nothing to read.
    if (m_timer) {
        m_timer->invalidate();
        m_timer.reset();
    }
    if (m_meter) {
        // Moved to a local so that the view already reports no meter while handBack runs, and the
        // meter stays alive until that call returns.
        const std::shared_ptr<TNAudioMeterProtocol> meter = std::move(m_meter);
        m_meter.reset();
        if (const DeviceLevelMeters& meters = DeviceLevelMeters::installed(); meters.handBack)
            meters.handBack(meter);
    }
    m_meterAddress.reset();
}

void TNQXDeviceLevelMeterView::refreshTimer()
{
    const std::shared_ptr<platform::appkit::Window> shownIn = window();
    // The occlusion state is a set of flags, so the visible bit is tested by itself.
    const bool visible = shownIn && (shownIn->occlusionState() & platform::appkit::kWindowOcclusionStateVisible) != 0;
    if (!visible || !m_meter) {
        if (m_timer) {
            m_timer->invalidate();
            m_timer.reset();
        }
        return;
    }
    // A running timer is left alone, so repeated calls do not put off its next tick.
    if (m_timer)
        return;
    std::weak_ptr<TNQXDeviceLevelMeterView> weak = self();
    m_timer = platform::dispatch::RunLoopTimer::create(platform::dispatch::MonotonicClock::now() + kMeterInterval, kMeterInterval,
        [weak](platform::dispatch::RunLoopTimer&) {
            if (auto view = weak.lock())
                view->updateBar();
        });
    // A quarter of the interval, which lets the system group this wake-up with others.
    m_timer->setTolerance(kMeterTolerance);
    // The common modes keep the bar moving while the run loop tracks events, as during a window
    // resize.
    platform::dispatch::RunLoop::main().addTimer(m_timer, platform::dispatch::RunLoop::kCommonModes);
    // The first tick is a whole interval away, so the bar is set now.
    updateBar();
}

void TNQXRegisterDeviceLevelMeterView()
{
    static std::once_flag registered;
    // Further calls return without registering the classes again.
    std::call_once(registered, [] {
        QXDeclareClasses();
        platform::runtime::ClassRegistry::declareClass("TNQXDeviceLevelMeterView", "QXDrawView");
        QXRegisterInfoClass("TNQXDeviceLevelMeterView", [] { return std::make_shared<TNQXDeviceLevelMeterView>(); });
        QXRegisterInfoClass("QXMaxVolumeLinkPainter", [] { return std::make_shared<QXMaxVolumeLinkPainter>(); });
    });
}
