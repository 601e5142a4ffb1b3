// TNQXCaarLayer: the replay started by an asset change, timed on the animation driver's clock, ended by its duration.
#include "TNQXCaarLayer.h"

#include <algorithm>

#include "platform/AppKit/Workspace.h"
#include "platform/Foundation/Check.h"

#include "MWScreenGeometry.h"
#include "MWVoiceOver.h"
#include "QXAnimationDriver.h"
#include "QXCaarPainter.h"
#include "TNAnimationStatus.h"

namespace {

// Shows an archive at its end, or replays it by moving the first sublayer's time offset. display()
// leads to updateCaarReplay(), which notices a changed asset and sets the start time; while that
// is not 0, vlAnimate() asks for another display, and so the loop goes on until the duration has
// passed.
bool boundsEmpty(const platform::quartz::Layer& layer)
{
    const CGSize size = layer.bounds().size;
    return !(size.width > 0) || !(size.height > 0);
}

} // namespace

TNQXCaarLayer::TNQXCaarLayer(PassKey key) : QXCaarLayer(key)
{
    // An empty layer skips display(), so gaining a size has to bring on a new one.
    setNeedsDisplayOnBoundsChange(true);
}

std::shared_ptr<TNQXCaarLayer> TNQXCaarLayer::create()
{
    auto layer = std::make_shared<TNQXCaarLayer>(PassKey{});
    adopt(layer, "TNQXCaarLayer");
    return layer;
}

std::shared_ptr<TNQXCaarLayer> TNQXCaarLayer::createWithLayer(const TNQXCaarLayer& other)
{
    // Shown asset and replay are not carried over: the new layer starts as one that has shown
    // nothing.
    auto layer = create();
    layer->setFrame(other.frame());
    layer->setHostView(other.hostView());
    return layer;
}

std::shared_ptr<TNQXCaarLayer> TNQXCaarLayer::createWithCoder()
{
    platform::fail("QXMarkupDSL: init(coder:) has not been implemented");
}

void TNQXCaarLayer::display(const std::function<void()>& super)
{
    // Leaves before the asset is recorded, so the first asset displayed at a real size still
    // counts as the first.
    if (boundsEmpty(*this))
        return;
    QXCaarLayer::display(super);
    for (const auto& sublayer : sublayers()) {
        if (autoresizingMask(*sublayer) != 0)
            setAutoresizingMask(*sublayer, 0);
    }
    updateCaarReplay();
}

void TNQXCaarLayer::updateCaarReplay()
{
    auto painter = caarPainter();
    auto asset = painter ? painter->caarAsset : nullptr;
    // An asset gone since it was shown counts as none, as a weak reference reads.
    if (asset != m_shownAsset.lock()) {
        const auto& driver = QXAnimationDriver::driver();
        if (m_hasShownAsset && !driver->useLowAnimation() && !TNAnimationStatus::disabledByLaunch()
            && !platform::appkit::Workspace::shared().accessibilityDisplayShouldReduceMotion() && !MWIsVoiceOverActive()) {
            m_replayStartTime = QXAnimationDriver::now();
            setHelperAnimating(true);
        }
    }
    // Recorded even when no replay was allowed, so a suppressed one is not made up for later.
    m_shownAsset = asset;
    m_hasShownAsset = true;

    if (sublayers().empty())
        return;
    const double duration = painter ? painter->assetDuration : 0;
    const bool replaying = m_replayStartTime != 0;
    double elapsed = replaying ? QXAnimationDriver::now() - m_replayStartTime : duration;
    if (replaying && elapsed >= duration) {
        m_replayStartTime = 0;
        setHelperAnimating(false);
    }
    // An idle layer rests at the archive's final frame.
    elapsed = MWLimit(elapsed, kCoreAnimBeginTimeAtZero, std::max(duration, kCoreAnimBeginTimeAtZero));
    sublayers().front()->setTimeOffset(elapsed);
}

bool TNQXCaarLayer::vlAnimate(double frameTime)
{
    const bool result = QXCaarLayer::vlAnimate(frameTime);
    if (m_replayStartTime != 0) {
        setHelperAnimating(true);
        setNeedsDisplay();
    }
    return result;
}

void TNQXCaarLayer::layoutSublayers()
{
    if (boundsEmpty(*this))
        return;
    QXCaarLayer::layoutSublayers();
}
