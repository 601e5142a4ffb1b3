/*
 * Shows the equaliser's curve and band dots, and lays a button view over each dot for hit testing
 * and markup. syncButtons() matches the buttons to the node's bands and observes those bands, so a
 * change to one moves its button and redraws the plot. Mouse events go to one of two draggers,
 * depending on whether a button was hit, and wheel events to a wheeler; these edit the band, whose
 * notification comes back here. A right click on a button builds a menu whose items return through
 * performAction() by index.
 */
#include "PXParametricBandPlotView.h"

#include "PXParametricBandPathGenerator.h"
#include "PXParametricEqualizerNode.h"
#include "QXElement.h"
#include "QXObjectFromInfo.h"

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/MenuPopUp.h"
#include "QXAssets.h"
#include "QXGestures.h"
#include "platform/CoreGraphics/DrawingContext.h"

#include <algorithm>
#include <map>
#include <regex>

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

constexpr std::string_view kContextMenuAction = "contextMenuAction:";

// A band shape's outline on a 16-point square, y downwards.
const std::map<std::string, std::vector<CGPoint>, std::less<>>& bandShapes()
{
    // Keyed by the icon names that the band menu's titles use. Built on first use and kept for the
    // life of the process.
    static const std::map<std::string, std::vector<CGPoint>, std::less<>> shapes {
        {"peq-hp", {{1, 14}, {6, 4}, {15, 4}}},
        {"peq-lp", {{1, 4}, {10, 4}, {15, 14}}},
        {"peq-ls", {{1, 4}, {5, 4}, {10, 11}, {15, 11}}},
        {"peq-hs", {{1, 11}, {6, 11}, {11, 4}, {15, 4}}},
        {"peq-pk", {{1, 11}, {5, 11}, {8, 3}, {11, 11}, {15, 11}}},
    };
    return shapes;
}

} // namespace

void PXParametricBandPlotView::registerInfoClass()
{
    QXRegisterInfoClass("PXParametricBandPlotView", [] { return std::make_shared<PXParametricBandPlotView>(); });
}

PXParametricBandPlotView::PXParametricBandPlotView()
    : QXView(CGRectMake(0, 0, kPlotWidth, 2 * (kPlotHeight + kPlotExtraHeight)))
{
    // With y growing downwards, the generator's points can be used unchanged: higher gain has the
    // smaller y.
    setFlipped(true);
}

PXParametricBandPlotView::~PXParametricBandPlotView()
{
    // The bands can outlive this view, so they must stop observing through it before it is gone.
    for (const auto& band : m_bands)
        band->removeObserver(*this);
    for (const auto& button : m_buttons)
        vlDetachViewsFromModel(*button);
}

platform::Result<void> PXParametricBandPlotView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // The base class takes the markup first; if it refuses, none of the plot's own settings are
    // changed.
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

// Centres a square on the band's dot. With a button size of 20, a dot at (288, 145) gives a frame
// starting at (278, 135). The selected flag does not matter, since it affects the diameter alone.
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
    // A plain view stands in when there is no button markup or it cannot be built, so each band
    // still has something to hit.
    return std::make_shared<QXView>();
}

// Keeps m_bands and m_buttons parallel: button i belongs to band i. Returns whether a button was
// added, removed, reordered or moved.
bool PXParametricBandPlotView::syncButtons()
{
    auto node = equalizer();
    const auto bands = node ? node->bandModels() : std::vector<std::shared_ptr<PXParametricBand>>{};
    bool changed = false;
    if (bands != m_bands) {
        std::vector<std::shared_ptr<QXView>> buttons;
        for (const auto& band : bands) {
            const auto kept = std::find(m_bands.begin(), m_bands.end(), band);
            // A band that stays keeps its button, with its attached model and observer. Going from
            // A, B, C to A, C, D reuses two buttons, makes one for D and drops the one for B.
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
        // Removal runs while the old lists are still in place, because it finds each button by its
        // band's old index.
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
    // Runs even when the list is unchanged, since a band's gain or frequency may have moved its
    // dot. Frames that already match are left alone, so they do not count as a change.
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
    // syncButtons() stands first so that it runs even when the base class has already reported a
    // change; the other order would skip it.
    changed = syncButtons() || changed;
    // The curve follows every change of the node, so the plot is always redrawn.
    vlSetNeedsDisplay();
    return changed;
}

// Called for a change in an observed band, whichever one it is, so all frames are checked again.
void PXParametricBandPlotView::modelDidChange(QXModelBase&)
{
    (void)syncButtons();
    vlSetNeedsDisplay();
}

void PXParametricBandPlotView::drawRect(platform::graphics::DrawingContext& context, CGRect) const
{
    // The lookup needs a non-const view, though drawing changes nothing in it.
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
    // Dots come after the curve and therefore cover it. The selected band's dot is 19 points wide
    // instead of 16, and a disabled band's has 40 percent of the normal opacity.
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
    // A drag can still be running here if its mouse up never arrived. Cancelling commits its band
    // before another gesture takes over m_drag.
    if (m_drag && m_drag->dragging())
        (void)m_drag->dragCancelled();
    const CGPoint point = convertPointFromView(event.locationInWindow, nullptr);
    if (auto button = buttonAt(point)) {
        m_drag = &m_bandDragger;
        // The button's model is its band, so the dragger edits the band that was hit and not the
        // one selected before.
        m_drag->dragStarted(event, *button);
    } else {
        m_drag = &m_newBandDragger;
        // Empty space passes the plot itself, from which the dragger finds the equaliser and the
        // position for a new band.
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
    // m_drag points at one of the two member draggers and owns nothing; null means that moves and
    // releases are ignored.
    m_drag = nullptr;
}

void PXParametricBandPlotView::scrollWheel(const Event& event)
{
    // The target is looked up at the first event alone. A trackpad gesture spans many calls until
    // its ended or cancelled phase, while a wheel notch starts, continues and ends within one call
    // and so commits by itself.
    if (!m_wheeling) {
        const auto button = buttonAt(convertPointFromView(event.locationInWindow, nullptr));
        // Over a button the wheel adjusts that band. Elsewhere the plot is passed, which means the
        // selected band when its model is the equaliser node.
        m_wheeler.wheelStarted(event, button ? static_cast<platform::appkit::View&>(*button) : *this);
        m_wheeling = true;
    }
    m_wheeler.wheelContinued(event);
    if (endsWheel(event)) {
        m_wheeler.wheelEnded();
        m_wheeling = false;
    }
}

std::optional<platform::graphics::Image> PXParametricBandPlotView::menuIconNamed(const std::string& name)
{
    // An image added under the same name takes precedence over the built-in outline.
    if (auto added = QXAssets::addedImageNamed(name))
        return added;
    const auto shape = bandShapes().find(name);
    if (shape == bandShapes().end())
        return std::nullopt;
    // The closure takes its own copy of the points, so drawing does not depend on the lookup
    // result.
    auto drawn = platform::graphics::Image::drawn(CGSizeMake(16, 16), true,
        [points = shape->second](platform::graphics::DrawingContext& context, CGRect) {
            context.setStrokeColor(Color::black());
            context.setLineWidth(1.5);
            context.beginPath();
            context.moveTo(points.front());
            for (size_t i = 1; i < points.size(); ++i)
                context.lineTo(points[i]);
            context.strokePath();
            return true;
        });
    if (!drawn)
        return std::nullopt;
    return std::move(drawn).value();
}

std::shared_ptr<platform::appkit::Menu> PXParametricBandPlotView::contextMenuForBand(
    const std::shared_ptr<PXParametricBand>& band)
{
    using platform::appkit::MenuItemObject;
    // Splits a title such as "<menuIcon.content1.peq-hp/> High Pass" into the icon name "peq-hp"
    // and the text "High Pass". "Delete Band" does not match and keeps its title without an icon.
    static const std::regex iconAtStart(R"(^<menuIcon\.[^.>]*\.([^/>]+)/>\s*(.*)$)");
    auto menu = platform::appkit::Menu::create();
    // The items are kept because the platform menu carries just their indices; building another
    // menu replaces them.
    m_menuItems = band->contextMenuItems();
    for (size_t index = 0; index < m_menuItems.size(); ++index) {
        const auto& item = m_menuItems[index];
        if (item->isSeparatorItem()) {
            menu->addItem(MenuItemObject::separatorItem());
            continue;
        }
        auto made = MenuItemObject::create(item->title(), std::string(kContextMenuAction));
        if (std::smatch parts; std::regex_match(item->title(), parts, iconAtStart)) {
            made->setTitle(parts[2]);
            made->setAttributedTitle(platform::appkit::MenuItemAttributedTitle {parts[2], {}, menuIconNamed(parts[1]), {}});
        }
        // Separators count towards the index, so "High Pass" has tag 2 and "Delete Band" tag 8.
        // Skipping them in the numbering would make performAction() pick the wrong item.
        made->setTag(long(index));
        made->setRepresentedObject(item->representedObject());
        // This view is the target, and respondsToAction() accepts the action name given to each
        // item above.
        made->setTarget(std::static_pointer_cast<platform::appkit::Responder>(shared_from_this()));
        menu->addItem(std::move(made));
    }
    return menu;
}

void PXParametricBandPlotView::rightMouseDown(const Event& event)
{
    const CGPoint point = convertPointFromView(event.locationInWindow, nullptr);
    const auto button = buttonAt(point);
    const auto band = button ? std::dynamic_pointer_cast<PXParametricBand>(button->vlHelper().model()) : nullptr;
    // Without a button, or with one whose model is not a band, the click gets the base class's
    // handling.
    if (!band) {
        QXView::rightMouseDown(event);
        return;
    }
    platform::appkit::popUpMenuPositioningItem(contextMenuForBand(band), nullptr, point, shared_from_this());
}

bool PXParametricBandPlotView::respondsToAction(std::string_view action) const
{
    return action == kContextMenuAction;
}

void PXParametricBandPlotView::performAction(std::string_view action, const platform::appkit::MenuItem& sender)
{
    // The sign is tested before the cast, as a negative tag would turn into a huge index. The
    // upper bound rejects a tag that the current items do not cover.
    if (action != kContextMenuAction || sender.tag < 0 || size_t(sender.tag) >= m_menuItems.size())
        return;
    // The item may delete the band whose menu this is; keep it while it acts.
    const auto item = m_menuItems[size_t(sender.tag)];
    item->perform();
}
