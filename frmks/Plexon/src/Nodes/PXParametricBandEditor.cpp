// PXParametricBandEditor: the band's context menu, and the dragging and wheel gestures of the plot.
#include "PXParametricBandEditor.h"

#include "PXNode.h"
#include "PXParametricBand.h"
#include "PXParametricEqualizerNode.h"
#include "PXPopoverModel.h"
#include "QXElement.h"
#include "QXView.h"

#include <algorithm>

using platform::appkit::Event;
using platform::appkit::View;
using platform::foundation::Value;

namespace {

// Uses the lookup that may find no helper, so a plain view yields null instead of a model.
std::shared_ptr<QXModelBase> modelOf(View& view)
{
    auto* helper = vlHelperMaybe(view);
    return helper ? helper->model() : nullptr;
}

// The band a view stands for: its own, or the selected band of the equaliser it shows.
std::shared_ptr<PXParametricBand> bandOf(View& view)
{
    auto model = modelOf(view);
    if (auto band = std::dynamic_pointer_cast<PXParametricBand>(model))
        return band;
    if (auto equaliser = std::dynamic_pointer_cast<PXParametricEqualizerNode>(model))
        return equaliser->selectedBand();
    return nullptr;
}

// Shared by both draggers: the existing band's drag toggles on this gesture, and the new band's
// drag requires it.
bool togglesEnabled(const Event& event)
{
    return event.clickCount == 2 || (event.modifierFlags & platform::appkit::kEventModifierFlagOption);
}

} // namespace

// Tries the model itself first, then the two models that merely refer to a node. Null means the
// view has no model, or one that does not lead to a parametric equaliser.
std::shared_ptr<PXParametricEqualizerNode> PXParametricEqualizerOfView(View& view)
{
    auto model = modelOf(view);
    if (auto equaliser = std::dynamic_pointer_cast<PXParametricEqualizerNode>(model))
        return equaliser;
    if (auto face = std::dynamic_pointer_cast<PXViewModel>(model))
        return std::dynamic_pointer_cast<PXParametricEqualizerNode>(face->node());
    if (auto face = std::dynamic_pointer_cast<PXPopoverModel>(model))
        return std::dynamic_pointer_cast<PXParametricEqualizerNode>(face->node());
    return nullptr;
}

std::vector<std::shared_ptr<QXMenuItem>> PXParametricBand::contextMenuItems()
{
    // The actions hold the band weakly, so an open menu does not keep a deleted band alive and its
    // items then do nothing. The band must already be owned by a shared_ptr for shared_from_this()
    // to work.
    std::weak_ptr<QXModelBase> weak = shared_from_this();
    auto item = [&](std::string title, int value) {
        auto made = QXMenuItem::itemWithTitle(std::move(title), Value(value));
        made->setAction([weak](const QXMenuItem& chosen) {
            if (auto band = std::static_pointer_cast<PXParametricBand>(weak.lock()))
                band->contextMenuAction(chosen);
        });
        return made;
    };
    return {
        item(isEnabled() ? "Disable Band" : "Enable Band", -1),
        QXMenuItem::separatorItem(),
        item("<menuIcon.content1.peq-hp/> High Pass", 1),
        item("<menuIcon.content1.peq-ls/> Low Shelf", 6),
        item("<menuIcon.content1.peq-pk/> Peaking", 0),
        item("<menuIcon.content1.peq-hs/> High Shelf", 7),
        item("<menuIcon.content1.peq-lp/> Low pass", 2),
        QXMenuItem::separatorItem(),
        item("Delete Band", -2),
    };
}

void PXParametricBand::contextMenuAction(const QXMenuItem& item)
{
    const auto value = item.representedObject().integerValue();
    // This tests whether a value is present, not whether it is nonzero: 0 is the peaking type and
    // must pass.
    if (!value)
        return;
    if (*value == -2) {
        if (m_node)
            m_node->deleteBand(std::static_pointer_cast<PXParametricBand>(shared_from_this()));
    } else if (*value == -1) {
        setIsEnabled(!isEnabled());
    } else {
        setBandType(int(*value));
    }
}

void PXParametricBandDragger::dragStarted(const Event& event, View& view)
{
    QXDragger::dragStarted(event, view);
    if (auto band = bandOf(view))
        dragStarted(event, band);
}

void PXParametricBandDragger::dragStarted(const Event& event, const std::shared_ptr<PXParametricBand>& band)
{
    m_band = band;
    if (!m_band)
        return;
    m_band->setBandBtnValue(true);
    if (togglesEnabled(event))
        m_band->setIsEnabled(!m_band->isEnabled());
    // The starting point and values are taken once, after selection and toggling. Each move is
    // measured from them, so clamped or rounded steps do not add up.
    m_mouseDown = event.locationInWindow;
    m_initialGain = m_band->gain();
    m_initialFrequency = m_band->logFrequency();
}

void PXParametricBandDragger::dragMoved(const Event& event)
{
    QXDragger::dragMoved(event);
    if (!dragging() || !m_band)
        return;
    // Moving up 25 points from the start adds 25 / 10.417 = 2.4 dB. Moving right 57.6 points adds
    // 0.1 to the logarithmic position.
    m_band->setGain(m_initialGain - float(m_mouseDown.y - event.locationInWindow.y) / kPointsPerDecibel);
    m_band->setLogFrequency(m_initialFrequency + float(event.locationInWindow.x - m_mouseDown.x) / kPointsPerLogFrequency);
    m_band->modelChanged();
}

// Commits what the gesture did, including a toggle without any movement. Clearing the band makes a
// second call harmless and stops later moves from reaching it.
void PXParametricBandDragger::finish()
{
    if (m_band)
        m_band->commitModel();
    m_band = nullptr;
}

void PXParametricBandDragger::dragEnded(const Event& event)
{
    QXDragger::dragEnded(event);
    finish();
}

// Cancelling does not restore the starting values; the changes made so far are kept and committed.
bool PXParametricBandDragger::dragCancelled()
{
    QXDragger::dragCancelled();
    finish();
    return true;
}

void PXParametricNewBandDragger::dragStarted(const Event& event, View& view)
{
    QXDragger::dragStarted(event, view);
    // A plain click adds nothing. The band stays null, so later moves and the end of the drag
    // change nothing.
    if (!togglesEnabled(event)) {
        setFinished(true);
        return;
    }
    auto equaliser = PXParametricEqualizerOfView(view);
    if (!equaliser)
        return;
    // Window coordinates are converted to the plot's own, where y grows downwards. A click at
    // (288, 20) gives position 0.5, about 632 Hz, and (145 - 20) / 10.417 = 12 dB.
    const CGPoint p = view.convertPointFromView(event.locationInWindow, nullptr);
    const float gain = (kZeroGainY - float(p.y)) / kPointsPerDecibel;
    const float logFrequency = float(p.x) / kPointsPerLogFrequency;
    auto band = equaliser->addBand();
    if (!band)
        return;
    // Switched off first because the call below sees the same double click or Option key and
    // toggles the band, which leaves it enabled.
    band->setIsEnabled(false);
    band->setGain(gain);
    band->setLogFrequency(logFrequency);
    // The qualification is needed: this class's own dragStarted() hides the overload that takes a
    // band.
    PXParametricBandDragger::dragStarted(event, band);
}

void PXParametricBandWheeler::wheelStarted(const Event& event, View& view)
{
    QXWheeler::wheelStarted(event, view);
    // The band is chosen once, so the gesture stays with it even if the pointer or the selection
    // moves on.
    m_band = bandOf(view);
}

void PXParametricBandWheeler::wheelContinued(const Event& event)
{
    QXWheeler::wheelContinued(event);
    if (!m_band)
        return;
    float delta = float(event.scrollingDeltaY);
    if (event.hasPreciseScrollingDeltas)
        delta *= 0.1f;
    // The step is added to the logarithmic position, so it changes Q by a ratio: one line up from
    // 0.5 gives 0.52, taking Q from about 2.45 to 2.63. setLogQ() stops it at the ends.
    m_band->setLogQ(m_band->logQ() + delta * 0.02f);
    m_band->modelChanged();
}

void PXParametricBandWheeler::wheelEnded()
{
    QXWheeler::wheelEnded();
    if (m_band)
        m_band->commitModel();
    m_band = nullptr;
}
