// QXPopover: the layered content view, the three states and closing; margins, placement, the tear-off distance and
// the outline.
#include "QXPopover.h"

#include <algorithm>
#include <cmath>

#include "platform/Observation/NotificationCenter.h"
#include "platform/QuartzCore/ShapeLayer.h"

#include "QXElement.h"
#include "QXFlexHostView.h"
#include "QXFlexLayout.h"
#include "QXMotion.h"
#include "QXInfo.h"
#include "QXView.h"

using platform::appkit::View;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// A number entry of the info, when it is one.
std::optional<double> numberFor(const QXInfo& info, const char* key)
{
    // An absent key and a value of another type both give none, which lets readShape() keep the
    // value already set.
    const Value* value = info.objectForKey(key);
    if (!value || !value->isNumber())
        return std::nullopt;
    return value->doubleValue();
}

void setShapePath(const std::shared_ptr<View>& host, const platform::graphics::Path& path)
{
    if (!host)
        return;
    if (auto shape = std::dynamic_pointer_cast<platform::quartz::ShapeLayer>(host->layer()))
        shape->setPath(path);
}

// The popover's own outline host: drawn over the whole content, it takes no clicks, which reach the content under it.
class QXPopoverOutlineHost : public View {
public:
    using View::View;
    std::shared_ptr<View> hitTest(CGPoint) override { return nullptr; }
};

} // namespace

// C++ initialises members in the order the class declares them, so m_content has to be declared
// ahead of the three views that take its bounds here.
QXPopover::QXPopover(Key key, CGRect contentRect)
    : QXWindow(key, contentRect, platform::appkit::kWindowStyleMaskBorderless)
    , m_content(std::make_shared<QXView>(CGRectMake(0, 0, contentRect.size.width, contentRect.size.height)))
    , m_payload(std::make_shared<QXView>(m_content->bounds()))
    , m_background(std::make_shared<QXPopoverOutlineHost>(m_content->bounds()))
    , m_foreground(std::make_shared<QXPopoverOutlineHost>(m_content->bounds()))
{
    // Later subviews lie over earlier ones: the fill goes at the back, the payload over it, and
    // the stroke in front.
    m_content->addSubview(m_background);
    m_content->addSubview(m_payload);
    m_content->addSubview(m_foreground);
    // The setter refuses anything but a CGSize by returning false. Writing the key changes the
    // recorded size alone, yet applyFrame() compares against that size, so a written value decides
    // whether the next applyFrame() rebuilds the outline.
    registerKey("_drawnSize", [this] { return platform::observation::AnyValue(m_drawnSize); },
        [this](const platform::observation::AnyValue& value) {
            const auto* size = value.get<CGSize>();
            if (!size)
                return false;
            m_drawnSize = *size;
            return true;
        });
}

QXPopover::~QXPopover() = default;

platform::Result<void> QXPopover::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    if (!info)
        return platform::Error{QXInfoErrorDomain, 6, "no markup info for a " + className()};
    m_info = info;
    readShape(*info);
    // With any of these keys, "qxContentView" describes the chrome around a payload built from the
    // window's own children. Without them, the same key describes the payload itself, and the
    // content view and its two hosts stay.
    if (info->hasKey("qxPayloadClass") || info->hasKey("qxChildren") || info->hasKey("qxChildViews"))
        return loadChrome(info);
    if (auto markup = info->childInfoForKey("qxContentView")) {
        auto payload = vlObjectFromInfo<QXView>(markup, "QXView");
        if (!payload)
            return payload.error();
        // The old payload is taken out after the new one has been made, so markup that fails
        // leaves the present payload in place.
        m_payload->removeFromSuperview();
        m_payload = *payload;
        m_payload->setFrame(m_content->bounds());
        m_content->addSubview(m_payload);
        // The payload's place between the layers.
        m_foreground->removeFromSuperview();
        m_content->addSubview(m_foreground);
    }
    return {};
}

// Keys the info lacks leave their fields alone, so reading a second info changes just what it
// names.
void QXPopover::readShape(const QXInfo& info)
{
    if (auto radius = numberFor(info, "qxCornerRadius"))
        m_cornerRadius = *radius;
    if (auto length = numberFor(info, "qxPointerLength"))
        m_pointerLength = *length;
    if (auto radius = numberFor(info, "qxPointerTipRadius"))
        m_pointerTipRadius = *radius;
    // The flag may be written as a number or a boolean. The number is tried first, with 0 meaning
    // no shadow; when neither form is present the window's shadow is untouched.
    if (auto shadow = numberFor(info, "qxHasShadow"))
        setHasShadow(*shadow != 0);
    else if (const Value* flag = info.objectForKey("qxHasShadow"); flag && flag->boolean())
        setHasShadow(*flag->boolean());
}

// Replaces the content view with one made from markup and puts a payload between its two outline
// hosts. Chrome and payload are both made before a view member changes, so an error return leaves
// the previous views in use.
platform::Result<void> QXPopover::loadChrome(const std::shared_ptr<QXInfo>& info)
{
    const CGRect bounds = m_content->bounds();
    std::shared_ptr<QXView> chrome;
    if (auto markup = info->childInfoForKey("qxContentView")) {
        auto made = vlObjectFromInfo<QXView>(markup, "QXView");
        if (!made)
            return made.error();
        chrome = *made;
    } else {
        chrome = std::make_shared<QXView>(bounds);
    }
    // The payload's own info: the window's children and flex, under the payload's class.
    Dictionary payloadMarkup;
    if (const Value* flex = info->objectForKey("qxFlex"))
        payloadMarkup.set("qxFlex", *flex);
    for (const char* key : {"qxChildren", "qxChildViews"})
        if (const Value* children = info->objectForKey(key))
            payloadMarkup.set(key, *children);
    payloadMarkup.set("qxViewName", Value("payload"));
    // The class entry is copied only when it holds a string; otherwise the payload's info names no
    // class, and "QXView" is what the call below supplies.
    if (const Value* payloadClass = info->objectForKey("qxPayloadClass"); payloadClass && payloadClass->string())
        payloadMarkup.set("qxClass", *payloadClass);
    auto payloadInfo = QXInfo::infoWithDictionary(std::move(payloadMarkup));
    auto payload = vlObjectFromInfo<QXView>(payloadInfo, "QXView");
    if (!payload)
        return payload.error();

    chrome->setFrame(bounds);
    m_content = chrome;
    m_payload = *payload;
    m_payload->setFrame(bounds);
    m_background = vlSubviewWithName(*chrome, "popoverBackground");
    m_foreground = vlSubviewWithName(*chrome, "popoverForeground");
    // Between the hosts: behind the stroke, over the fill.
    if (m_foreground && m_foreground->superview().get() == chrome.get()) {
        m_foreground->removeFromSuperview();
        chrome->addSubview(m_payload);
        chrome->addSubview(m_foreground);
    } else {
        chrome->addSubview(m_payload);
    }
    setContentView(chrome);
    // Has to be set before layoutLayers(), which otherwise returns without fitting the payload to
    // the body, leaving it spread over the margins.
    m_chrome = true;
    layoutLayers();
    return {};
}

// Screen coordinates have y upwards, so the origin moves by the bottom margin. A frame at (10, 20)
// of 200 by 100 with margins of 10 has its body at (20, 30), 180 by 80. Margins larger than the
// frame give a size of zero, not a negative one.
CGRect QXPopover::bodyForFrame(CGRect frame) const
{
    return CGRectMake(frame.origin.x + m_margins.left, frame.origin.y + m_margins.bottom,
        std::max(0.0, frame.size.width - m_margins.left - m_margins.right),
        std::max(0.0, frame.size.height - m_margins.top - m_margins.bottom));
}

void QXPopover::setTargetView(const std::shared_ptr<View>& view, CGRect rect)
{
    m_targetView = view;
    m_targetViewRect = rect;
    // Stays true after the view has gone, so targetRect() reports no target then and does not fall
    // back to an older screen rectangle.
    m_targetIsView = true;
    m_hasTarget = view != nullptr;
}

void QXPopover::setTargetScreenRect(CGRect rect)
{
    m_targetView.reset();
    m_targetIsView = false;
    m_targetScreenRect = rect;
    m_hasTarget = true;
}

void QXPopover::clearTarget()
{
    m_targetView.reset();
    // Clearing this flag is enough: targetRect() tests it first, so the rectangles left behind are
    // not read.
    m_hasTarget = false;
}

bool QXPopover::isPlaceableTarget(CGRect rect)
{
    // One positive side suffices: a target 0 wide and 20 high can be pointed at, while a bare
    // point or the null rectangle cannot.
    return !CGRectIsNull(rect) && (rect.size.width > 0 || rect.size.height > 0);
}

CGRect QXPopover::targetRect() const
{
    if (!m_hasTarget)
        return CGRectNull;
    if (!m_targetIsView)
        return m_targetScreenRect;
    // A view that went, or is in no window, points at nothing on screen.
    auto view = m_targetView.lock();
    auto window = view ? view->window() : nullptr;
    if (!window)
        return CGRectNull;
    // Converted anew on each call, first to window and then to screen coordinates, so the result
    // follows a view or window that has moved since the target was set.
    return window->convertRectToScreen(view->convertRectToView(m_targetViewRect, nullptr));
}

CGFloat QXPopover::pointerMargin() const
{
    // Rounded up to whole points so the pointer fits: a length of 7.5 needs a margin of 8.
    return m_pointerLength > 0 ? std::ceil(m_pointerLength) : 0;
}

// Works out where the frame would sit when attached, without moving the window. The size is kept
// and the origin alone changes; a target that cannot be placed against returns the frame as given.
CGRect QXPopover::attachedPlacementForFrame(CGRect frame, int orientation, CGRect target)
{
    if (!isPlaceableTarget(target))
        return frame;
    const QXEdgeInsets& m = m_margins;
    // Centring goes by the body, not the frame, so unequal margins do not push it off the target's
    // middle. Above a target whose middle is x 120, a body 200 wide with a left margin of 10 gives
    // a frame at 10 and a body from 20 to 220.
    const CGSize body = bodyForFrame(frame).size;
    const CGFloat overlap = placementOverlap();
    CGRect placed = frame;
    // The frame's edge on the target's side touches the target: the margin
    // there holds the pointer, whose tip reaches the target's edge.
    switch (orientation) {
    case kOrientationRight:
        placed.origin.x = CGRectGetMaxX(target) - overlap;
        placed.origin.y = std::round(CGRectGetMidY(target) - body.height / 2) - m.bottom;
        break;
    case kOrientationAbove:
        placed.origin.x = std::round(CGRectGetMidX(target) - body.width / 2) - m.left;
        placed.origin.y = CGRectGetMaxY(target) - overlap;
        break;
    case kOrientationLeft:
        // The frame's right edge is the one that meets the target, hence the width taken off: with
        // the target's left edge at 300, an overlap of 2 and a width of 220, the frame starts at
        // 82 and ends at 302.
        placed.origin.x = CGRectGetMinX(target) + overlap - frame.size.width;
        placed.origin.y = std::round(CGRectGetMidY(target) - body.height / 2) - m.bottom;
        break;
    default:   // Below, and none.
        placed.origin.x = std::round(CGRectGetMidX(target) - body.width / 2) - m.left;
        // With y upwards, being below means the frame's top edge lies at the target's bottom edge,
        // raised by the overlap.
        placed.origin.y = CGRectGetMinY(target) + overlap - frame.size.height;
        break;
    }
    return placed;
}

void QXPopover::applyMargins(QXEdgeInsets margins)
{
    // The body must be measured with the old margins, before they are replaced. The frame is then
    // rebuilt around it, so the body stays still on screen: with the body at x 100, a left margin
    // going from 10 to 40 moves the frame from 90 to 60.
    const CGRect body = bodyForFrame(qxFrame());
    m_margins = margins;
    applyFrame(CGRectMake(body.origin.x - margins.left, body.origin.y - margins.bottom,
                   body.size.width + margins.left + margins.right, body.size.height + margins.top + margins.bottom),
        false);
}

void QXPopover::expandMarginsForMotion()
{
    const QXEdgeInsets& m = m_margins;
    // Adds to the margins in force, so a second call widens them further. The new insets are built
    // as a separate value before applyMargins() overwrites the member that `m` refers to.
    applyMargins({m.top + kMotionMargin, m.left + kMotionMargin, m.bottom + kMotionMargin, m.right + kMotionMargin});
}

std::shared_ptr<platform::appkit::Screen> QXPopover::targetScreen()
{
    // Gives a screen for a view target in a window; a target set as a screen rectangle has no view
    // and yields null.
    if (auto view = m_targetView.lock())
        if (auto window = view->window())
            return window->screen();
    return nullptr;
}

// Measures how far the frame is from its attached place, in a straight line: 30 across and 40 up
// make 50. Both frames have the same size, so comparing origins is enough. Without a placeable
// target the distance is 0, which stateForTornDistance() does not take as torn off.
float QXPopover::tornDistanceWithFrame(CGRect frame, CGRect target)
{
    if (!isPlaceableTarget(target))
        return 0;
    const int side = m_orientation == kOrientationNone ? kOrientationBelow : m_orientation;
    const CGRect attached = attachedPlacementForFrame(frame, side, target);
    return float(std::hypot(frame.origin.x - attached.origin.x, frame.origin.y - attached.origin.y));
}

int QXPopover::stateForTornDistance(float distance)
{
    // A pinned popover stays pinned at any distance. For the rest the answer depends on the
    // present distance, not on the earlier state, so dragging back within the limit attaches it
    // again; a distance equal to the limit still counts as attached.
    if (m_state == kStatePinned)
        return kStatePinned;
    return m_canTearOff && distance > kTearOffDistance ? kStateTornOff : kStateAttached;
}

platform::graphics::Path QXPopover::outlineForFrame(CGRect frame, CGRect target) const
{
    platform::graphics::Path path;
    const QXEdgeInsets& m = m_margins;
    // Layer coordinates of the content: the window's top left, y downwards.
    const CGRect body = CGRectMake(m.left, m.top, std::max(0.0, frame.size.width - m.left - m.right),
        std::max(0.0, frame.size.height - m.top - m.bottom));
    // Margins that take up the whole frame give an empty path, which clears the outline when it is
    // set on the hosts.
    if (body.size.width <= 0 || body.size.height <= 0)
        return path;
    // A radius over half the shorter side would not fit: a body of 200 by 20 with a corner radius
    // of 12 is drawn with 10.
    const CGFloat radius = std::clamp(m_cornerRadius, 0.0, std::min(body.size.width, body.size.height) / 2);
    path.addRoundedRect(body, radius);
    // A torn-off or pinned popover gets the plain rounded body, since the pointer belongs to the
    // attached state.
    const bool pointed = m_pointerLength > 0 && m_state == kStateAttached && isPlaceableTarget(target);
    if (!pointed)
        return path;
    // The target's middle in the same coordinates.
    const CGPoint aim = CGPointMake(CGRectGetMidX(target) - frame.origin.x, CGRectGetMaxY(frame) - CGRectGetMidY(target));
    const CGFloat length = m_pointerLength;
    const CGFloat half = length * 1.5;   // The base is three times the length: a blunt, friendly point.
    const CGFloat tip = std::clamp(m_pointerTipRadius, 0.0, half);
    // Slides the pointer along its side towards the target while its base keeps off the rounded
    // corners. For a side from 10 to 210 with radius 8 and half base 15, the middle stays between
    // 33 and 187, even when the target lies beyond the side.
    auto along = [&](CGFloat value, CGFloat low, CGFloat high) { return std::clamp(value, low + radius + half, high - radius - half); };
    CGPoint a, b, c;   // The base's two ends and the tip, clockwise.
    // No orientation is drawn as below, matching the default of attachedPlacementForFrame(), so
    // pointer and placement agree.
    switch (m_orientation == kOrientationNone ? kOrientationBelow : m_orientation) {
    case kOrientationRight: {   // Body right of the target: the pointer on its left side.
        const CGFloat y = along(aim.y, CGRectGetMinY(body), CGRectGetMaxY(body));
        a = CGPointMake(CGRectGetMinX(body), y + half);
        c = CGPointMake(CGRectGetMinX(body) - length, y);
        b = CGPointMake(CGRectGetMinX(body), y - half);
        break;
    }
    case kOrientationAbove: {   // Body above: the pointer on its bottom side.
        const CGFloat x = along(aim.x, CGRectGetMinX(body), CGRectGetMaxX(body));
        a = CGPointMake(x + half, CGRectGetMaxY(body));
        c = CGPointMake(x, CGRectGetMaxY(body) + length);
        b = CGPointMake(x - half, CGRectGetMaxY(body));
        break;
    }
    case kOrientationLeft: {
        const CGFloat y = along(aim.y, CGRectGetMinY(body), CGRectGetMaxY(body));
        a = CGPointMake(CGRectGetMaxX(body), y - half);
        c = CGPointMake(CGRectGetMaxX(body) + length, y);
        b = CGPointMake(CGRectGetMaxX(body), y + half);
        break;
    }
    default: {   // Below: the pointer on the body's top side.
        const CGFloat x = along(aim.x, CGRectGetMinX(body), CGRectGetMaxX(body));
        a = CGPointMake(x - half, CGRectGetMinY(body));
        c = CGPointMake(x, CGRectGetMinY(body) - length);
        b = CGPointMake(x + half, CGRectGetMinY(body));
        break;
    }
    }
    // The base lies a hair inside the body so that the two shapes join without a seam.
    path.moveTo(a);
    if (tip > 0) {
        auto toward = [](CGPoint from, CGPoint to, CGFloat distance) {
            const CGFloat dx = to.x - from.x, dy = to.y - from.y, span = std::hypot(dx, dy);
            // Two points in the same place have no direction; returning the start avoids dividing
            // by zero.
            return span > 0 ? CGPointMake(from.x + dx / span * distance, from.y + dy / span * distance) : from;
        };
        // The rounding starts at most halfway down a side. With length 10 and half base 15 a side
        // is about 18.03 long, so a tip radius of 12 is cut to about 9.01. Both sides are equally
        // long, so one cut serves both.
        const CGFloat cut = std::min(tip, std::hypot(c.x - a.x, c.y - a.y) / 2);
        path.lineTo(toward(c, a, cut));
        // With both control points at the tip, the curve leaves one side and joins the other along
        // their own directions, without a kink, and turns short of the tip itself.
        path.curveTo(c, c, toward(c, b, cut));
    } else {
        path.lineTo(c);
    }
    path.lineTo(b);
    path.closePath();
    return path;
}

void QXPopover::updateShapeWithFrame(CGRect frame, CGRect target)
{
    const auto path = outlineForFrame(frame, target);
    setShapePath(m_background, path);
    setShapePath(m_foreground, path);
    // Records the size this outline was made for, which applyFrame() uses to skip rebuilding it
    // when the size has not changed.
    m_drawnSize = frame.size;
}

void QXPopover::layoutLayers()
{
    // The hosts cover the whole content, margins included: the pointer and the
    // stroke are drawn there. The payload of chrome markup fills the body.
    const CGRect bounds = m_content->bounds();
    // A host deeper in the chrome is skipped, because these bounds are in the content view's
    // coordinates and would not suit another parent.
    for (const auto& host : {m_background, m_foreground})
        if (host && host->superview().get() == m_content.get())
            host->setFrame(bounds);
    // Without chrome markup the payload is not fitted to the body here; it keeps the frame it was
    // given elsewhere.
    if (!m_chrome || !m_payload)
        return;
    const QXEdgeInsets& m = m_margins;
    const CGFloat width = std::max(0.0, bounds.size.width - m.left - m.right);
    const CGFloat height = std::max(0.0, bounds.size.height - m.top - m.bottom);
    // The origin is the top corner in a flipped view and the bottom corner in one that is not, so
    // a different margin lies next to it.
    const CGFloat y = m_content->isFlipped() ? bounds.origin.y + m.top : bounds.origin.y + m.bottom;
    m_payload->setFrame(CGRectMake(bounds.origin.x + m.left, y, width, height));
}

// Sets the window frame, then the content, its layers and their layout, in that order, since each
// takes its size from the one before.
void QXPopover::applyFrame(CGRect frame, bool display)
{
    setFrameTarget(frame, false);
    if (display)
        m_content->setNeedsDisplay(true);
    m_content->setFrame(CGRectMake(0, 0, frame.size.width, frame.size.height));
    layoutLayers();
    m_content->layoutSubtreeIfNeeded();
    // A plain move keeps the outline, as its size is unchanged. Code whose state or target changes
    // without a new size has to call updateShapeWithFrame() itself, as windowDragged() does.
    if (!CGSizeEqualToSize(frame.size, m_drawnSize))
        updateShapeWithFrame(frame, targetRect());
}

CGRect QXPopover::frameForContentSize(CGSize size)
{
    const QXEdgeInsets& m = m_margins;
    const CGRect body = bodyForFrame(qxFrame());
    // Keeps the body's top left corner, so content grows downwards: with the body's top at 500, a
    // height of 120 and a bottom margin of 10, the frame starts at 370 and the body runs from 380
    // to 500.
    CGRect frame = CGRectMake(body.origin.x - m.left, CGRectGetMaxY(body) - size.height - m.bottom,
        size.width + m.left + m.right, size.height + m.top + m.bottom);
    const CGRect target = targetRect();
    // An attached popover gives up that corner and is placed against its target again, since the
    // new size shifts its centre or the edge that touches.
    if (m_state == kStateAttached && isPlaceableTarget(target))
        frame = attachedPlacementForFrame(frame, m_orientation, target);
    return frame;
}

void QXPopover::setContentBodySize(CGSize size, bool animated)
{
    // Must come before the frame is worked out, because frameForContentSize() adds the margins in
    // force and the moving frame needs the wider ones.
    if (animated)
        expandMarginsForMotion();
    const CGRect frame = frameForContentSize(size);
    invalidateContentLayout();
    if (animated) {
        setFrameTarget(frame, true);
        // The outline is set for the final size as the motion begins, and m_drawnSize with it.
        updateShapeWithFrame(frame, targetRect());
        // The popover may go while it glides.
        std::weak_ptr<QXPopover> weak = std::static_pointer_cast<QXPopover>(shared_from_this());
        motion().whenSettled([weak] {
            if (auto self = weak.lock())
                self->contentSizeDidSettle();
        });
    } else {
        applyFrame(frame, true);
        contentSizeDidSettle();
    }
}

void QXPopover::resizeContentTo(CGSize size)
{
    // Marks a resize as open until endContentResize(), so a run of sizes can be applied at once,
    // without settling after each.
    m_resizingContent = true;
    applyFrame(frameForContentSize(size), true);
    invalidateContentLayout();
}

void QXPopover::endContentResize(bool settled)
{
    if (!m_resizingContent)
        return;
    // Cleared before settling, so contentSizeDidSettle() runs with the resize already closed, and
    // a second end call does nothing.
    m_resizingContent = false;
    if (settled)
        contentSizeDidSettle();
}

void QXPopover::invalidateContentLayout()
{
    if (!m_content)
        return;
    // Goes through the whole view tree, since nested views hold flex layouts of their own. Views
    // that are not QXView have none and are passed over; a flex host also needs its view layout
    // marked.
    vlForViewAndSubviews(*m_content, [](View& view) {
        auto* markup = dynamic_cast<QXView*>(&view);
        if (!markup)
            return;
        markup->vlFlexLayout()->markNeedsLayout();
        if (auto* host = dynamic_cast<QXFlexHostView*>(markup))
            host->setNeedsLayout(true);
    });
}

void QXPopover::updateContentSize(bool animated)
{
    if (!m_payload)
        return;
    CGSize size = m_payload->vlDesiredSize();
    // A negative side in the desired size means it gives no usable answer, so the fitting size is
    // asked instead. If a side is still zero or less, the popover keeps its present size.
    if (size.width < 0 || size.height < 0)
        size = m_payload->fittingSize();
    if (size.width <= 0 || size.height <= 0)
        return;
    setContentBodySize(size, animated);
}

Dictionary QXPopover::vlSaveToPlist() const
{
    // Saves the body's top left corner, not the frame's, so the position still holds if the
    // margins differ when it is read back.
    const CGRect body = bodyForFrame(qxFrame());
    Dictionary plist;
    plist.set("state", Value(int64_t(m_state)));
    plist.set("bodyPosition", Value(Array {Value(body.origin.x), Value(CGRectGetMaxY(body))}));
    return plist;
}

void QXPopover::vlUpdateFromPlist(const Dictionary& plist)
{
    if (const Value* state = plist.find("state"); state && state->isNumber()) {
        const auto number = state->doubleValue().value_or(-1);
        // Compared before the cast to int, so a number such as 1.5 matches no state and is ignored
        // instead of being cut down to one.
        if (number == kStateAttached || number == kStateTornOff || number == kStatePinned)
            setState(int(number));
    }
    const Value* position = plist.find("bodyPosition");
    const auto* corner = position ? position->array() : nullptr;
    // The state is restored first because this test depends on it: a saved position applies to a
    // torn-off popover, while an attached one takes its place from its target.
    if (!isTornOff() || !corner || corner->size() != 2 || !(*corner)[0].isNumber() || !(*corner)[1].isNumber())
        return;
    const double x = (*corner)[0].doubleValue().value_or(0), top = (*corner)[1].doubleValue().value_or(0);
    if (!std::isfinite(x) || !std::isfinite(top))
        return;
    const CGRect frame = qxFrame();
    // Reverses vlSaveToPlist(): a saved top of 500 with a top margin of 10 and a frame height of
    // 220 puts the frame at y 290, so its top is at 510 and the body's at 500.
    applyFrame(CGRectMake(x - m_margins.left, top + m_margins.top - frame.size.height, frame.size.width, frame.size.height), true);
}

void QXPopover::vlLookAtMe()
{
    ++m_lookAtMeCount;
    orderFront();
}

void QXPopover::mouseDown(const platform::appkit::Event& event)
{
    // Being torn off is enough to drag a movable popover by its body; an attached one must also be
    // movable by its background. Other clicks go to the base class.
    if (!isMovable() || !(isTornOff() || isMovableByWindowBackground())) {
        QXWindow::mouseDown(event);
        return;
    }
    // Held: a step of the drag may let go of the popover.
    auto self = shared_from_this();
    windowWillDrag(*this);
    const platform::appkit::Window* moved = this;
    // Listens to this window's moves alone, so each step of the drag checks the torn-off distance
    // and redraws the outline while the mouse is still down.
    auto moves = platform::observation::NotificationCenter::defaultCenter().addObserver(platform::appkit::kWindowDidMoveNotification,
        moved, nullptr, [this](const platform::observation::Notification&) { windowDragged(*this, false); });
    performWindowDragWithEvent(event);
    // The observer goes before the closing call, so a move caused by that call does not come back
    // in as another drag step.
    moves.reset();
    windowDragged(*this, true);
}

void QXPopover::windowWillDrag(platform::appkit::Window& window)
{
    if (&window == this)
        setWindowIsDragging(true);
}

void QXPopover::windowDragged(platform::appkit::Window& window, bool isEnding)
{
    if (&window != this)
        return;
    const CGRect target = targetRect();
    if (m_hasTarget && m_state != kStatePinned) {
        const int state = stateForTornDistance(tornDistanceWithFrame(qxFrame(), target));
        // The state is set when the limit is crossed, in either direction, and not on every move.
        if (state != m_state)
            setState(state);
    }
    // Comes after the state change because the outline has a pointer only while attached. It is
    // called directly since a drag leaves the size as it was, and the pointer must follow the
    // target even so.
    updateShapeWithFrame(qxFrame(), target);
    if (isEnding)
        setWindowIsDragging(false);
}

void QXPopover::vlUpdate()
{
    m_content->vlHelper().updateView();
}

QXElement& QXPopover::vlHelper()
{
    return m_content->vlHelper();
}

void QXPopover::setState(int state)
{
    // Records the state and no more: the window does not move, and the outline shows the change at
    // the next updateShapeWithFrame().
    m_state = state;
}

void QXPopover::toggleTornOff()
{
    // Attaching again is allowed even when m_canTearOff is false; that flag governs tearing off
    // alone.
    if (isTornOff())
        setState(kStateAttached);
    else if (m_canTearOff)
        setState(kStateTornOff);
}

void QXPopover::setShown(bool shown)
{
    m_shown = shown;
}

void QXPopover::show()
{
    setShown(true);
    orderFront();
}

void QXPopover::performClose(const void*)
{
    // Counts each request, also one made while the popover is already hidden. Closing just orders
    // the window out, so show() can bring the same popover back.
    ++m_closes;
    setShown(false);
    orderOut();
}
