#include "PXParametricBandPlotView.h"

#include "PXParametricBandPathGenerator.h"
#include "PXParametricEqualizerNode.h"
#include "QXElement.h"
#include "QXObjectFromInfo.h"

#include "platform/AppKit/Event.h"
#include "platform/CoreGraphics/DrawingContext.h"

#include <algorithm>

using platform::appkit::Event;
using platform::graphics::Color;

namespace {

Color colorOf(const std::optional<QXColor>& color, Color fallback)
{
    return color ? Color{color->red, color->green, color->blue, color->alpha} : fallback;
}

bool endsWheel(const Event& event)
{
    // A mouse wheel's notch has no phase: it is a gesture of its own.
    return event.phase == platform::appkit::kEventPhaseNone
        || (event.phase & (platform::appkit::kEventPhaseEnded | platform::appkit::kEventPhaseCancelled));
}

} // namespace

void PXParametricBandPlotView::registerInfoClass()
{
    QXRegisterInfoClass("PXParametricBandPlotView", [] { return std::make_shared<PXParametricBandPlotView>(); });
}

PXParametricBandPlotView::PXParametricBandPlotView()
    : QXView(CGRectMake(0, 0, kPlotWidth, 2 * (kPlotHeight + kPlotExtraHeight)))
{
    setFlipped(true);
}

PXParametricBandPlotView::~PXParametricBandPlotView()
{
    for (const auto& band : m_bands)
        band->removeObserver(*this);
    for (const auto& button : m_buttons)
        vlDetachViewsFromModel(*button);
}

platform::Result<void> PXParametricBandPlotView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto taken = QXView::vlSetInfo(info);
    if (!taken)
        return taken;
    m_buttonInfo = info->childInfoForKey("pxBandButton");
    m_buttonSize = info->floatForKey("pxBandButtonSize", kDefaultButtonSize);
    m_curveColor = colorOf(info->colorForKey("pxCurveColor"), kDefaultCurveColor);
    m_dotColor = colorOf(info->colorForKey("pxDotColor"), kDefaultDotColor);
    if (m_buttonInfo) {
        // Checked now, so bad markup fails the plot rather than a band's button later.
        auto trial = vlObjectFromInfo<QXView>(m_buttonInfo, "QXView");
        if (!trial)
            return platform::Error{trial.error().domain, trial.error().code, "pxBandButton: " + trial.error().message};
    }
    return {};
}

std::shared_ptr<PXParametricEqualizerNode> PXParametricBandPlotView::equalizer()
{
    return PXParametricEqualizerOfView(*this);
}

CGRect PXParametricBandPlotView::buttonFrameForBand(const PXParametricBand& band) const
{
    const auto dot = PXParametricBandPathGenerator().pointPathForBand(band, false).center;
    return CGRectMake(dot.x - m_buttonSize / 2, dot.y - m_buttonSize / 2, m_buttonSize, m_buttonSize);
}

std::shared_ptr<QXView> PXParametricBandPlotView::makeButton()
{
    if (m_buttonInfo) {
        if (auto made = vlObjectFromInfo<QXView>(m_buttonInfo, "QXView"))
            return made.value();
    }
    return std::make_shared<QXView>();
}

bool PXParametricBandPlotView::syncButtons()
{
    auto node = equalizer();
    const auto bands = node ? node->bandModels() : std::vector<std::shared_ptr<PXParametricBand>>{};
    bool changed = false;
    if (bands != m_bands) {
        std::vector<std::shared_ptr<QXView>> buttons;
        for (const auto& band : bands) {
            const auto kept = std::find(m_bands.begin(), m_bands.end(), band);
            if (kept != m_bands.end()) {
                buttons.push_back(m_buttons[size_t(kept - m_bands.begin())]);
                continue;
            }
            auto button = makeButton();
            addSubview(button);
            vlAttachViewsToModel(*button, band);
            band->addChangeObserver(*this);
            buttons.push_back(std::move(button));
        }
        for (size_t i = 0; i < m_bands.size(); ++i) {
            if (std::find(bands.begin(), bands.end(), m_bands[i]) != bands.end())
                continue;
            m_bands[i]->removeObserver(*this);
            vlDetachViewsFromModel(*m_buttons[i]);
            m_buttons[i]->removeFromSuperview();
        }
        m_bands = bands;
        m_buttons = std::move(buttons);
        changed = true;
    }
    for (size_t i = 0; i < m_bands.size(); ++i) {
        const CGRect frame = buttonFrameForBand(*m_bands[i]);
        if (m_buttons[i]->frame() != frame) {
            m_buttons[i]->setFrame(frame);
            changed = true;
        }
    }
    return changed;
}

bool PXParametricBandPlotView::vlUpdateCustom()
{
    bool changed = QXView::vlUpdateCustom();
    changed = syncButtons() || changed;
    // The curve follows every change of the node, so the plot is always redrawn.
    vlSetNeedsDisplay();
    return changed;
}

void PXParametricBandPlotView::modelDidChange(QXModelBase&)
{
    (void)syncButtons();
    vlSetNeedsDisplay();
}

void PXParametricBandPlotView::drawRect(platform::graphics::DrawingContext& context, CGRect) const
{
    auto node = const_cast<PXParametricBandPlotView*>(this)->equalizer();
    if (!node)
        return;
    if (auto curve = node->magnitudeShapeValue(); curve && !curve->points.empty()) {
        context.setStrokeColor(m_curveColor);
        context.setLineWidth(2);
        context.beginPath();
        context.moveTo(CGPointMake(curve->points.front().x, curve->points.front().y));
        for (const auto& point : curve->points)
            context.lineTo(CGPointMake(point.x, point.y));
        // The last point stands for the top of the range, at the right edge.
        context.lineTo(CGPointMake(kPlotWidth, curve->points.back().y));
        context.strokePath();
    }
    const PXParametricBandPathGenerator generator;
    for (const auto& band : node->bandModels()) {
        const auto dot = generator.pointPathForBand(*band, band == node->selectedBand());
        context.setFillColor(band->isEnabled() ? m_dotColor : m_dotColor.withAlpha(m_dotColor.alpha * 0.4));
        context.beginPath();
        context.addEllipse(CGRectMake(dot.center.x - dot.diameter / 2, dot.center.y - dot.diameter / 2, dot.diameter, dot.diameter));
        context.fillPath();
    }
}

std::shared_ptr<QXView> PXParametricBandPlotView::buttonAt(CGPoint point) const
{
    // The last button is drawn on top, so it is the one hit where buttons overlap.
    for (auto button = m_buttons.rbegin(); button != m_buttons.rend(); ++button) {
        if (CGRectContainsPoint((*button)->frame(), point))
            return *button;
    }
    return nullptr;
}

void PXParametricBandPlotView::mouseDown(const Event& event)
{
    if (m_drag && m_drag->dragging())
        (void)m_drag->dragCancelled();
    const CGPoint point = convertPointFromView(event.locationInWindow, nullptr);
    if (auto button = buttonAt(point)) {
        m_drag = &m_bandDragger;
        m_drag->dragStarted(event, *button);
    } else {
        m_drag = &m_newBandDragger;
        m_drag->dragStarted(event, *this);
    }
}

void PXParametricBandPlotView::mouseDragged(const Event& event)
{
    if (m_drag)
        m_drag->dragMoved(event);
}

void PXParametricBandPlotView::mouseUp(const Event& event)
{
    if (m_drag)
        m_drag->dragEnded(event);
    m_drag = nullptr;
}

void PXParametricBandPlotView::scrollWheel(const Event& event)
{
    if (!m_wheeling) {
        const auto button = buttonAt(convertPointFromView(event.locationInWindow, nullptr));
        m_wheeler.wheelStarted(event, button ? static_cast<platform::appkit::View&>(*button) : *this);
        m_wheeling = true;
    }
    m_wheeler.wheelContinued(event);
    if (endsWheel(event)) {
        m_wheeler.wheelEnded();
        m_wheeling = false;
    }
}
