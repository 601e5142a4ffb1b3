// QXReorderDragOverlay: row snapshots, the stacked ghost, one drag window per screen it nears, the monitors that carry
// it with the mouse, and the lift ghost of a touch hold.
#include "QXReorderDragOverlay.h"

#include "platform/AppKit/AnimationContext.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/ImageView.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/SymbolImage.h"
#include "platform/AppKit/ViewShadow.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/Image.h"
#include "platform/QuartzCore/BasicAnimation.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/Transaction.h"
#include "platform/System/WindowList.h"

#include <algorithm>
#include <cmath>

#include "ModifierFlagMonitor.h"
#include "QXViewLookups.h"

using platform::appkit::ImageView;
using platform::appkit::Screen;
using platform::appkit::View;
using platform::appkit::Window;

namespace {

// How far, in points, a snapshot may run past its row's right edge.
constexpr CGFloat kSnapshotReach = 40;
// The lead row's image is more opaque than those stacked beneath it, so it stands out.
constexpr double kLeadAlpha = 0.9;
constexpr double kStackedAlpha = 0.6;

// A ghost's image views; never the target of a click.
class QXReorderGhostView : public View {
public:
    explicit QXReorderGhostView(CGRect frame) : View(frame) { }
    std::string className() const override { return "QXReorderGhostView"; }
    std::shared_ptr<View> hitTest(CGPoint) override { return nullptr; }
};

// Refusing key and main status lets the window come to the front during a drag without taking
// focus from the window the user works in.
class QXReorderDragWindow : public Window {
public:
    QXReorderDragWindow(Key key, CGRect contentRect, platform::appkit::WindowStyleMask style) : Window(key, contentRect, style) { }
    std::string className() const override { return "QXReorderDragWindow"; }
    bool canBecomeKeyWindow() const override { return false; }
    bool canBecomeMainWindow() const override { return false; }
};

CGSize imageSize(const std::shared_ptr<const platform::graphics::Bitmap>& image)
{
    // A missing image measures 0 by 0, which begin and lift turn away. Pixels are used as points
    // here, which holds because reorderSnapshot renders at scale 1.
    return image ? CGSizeMake(image->width(), image->height()) : CGSizeMake(0, 0);
}

// Edges as a mouse test in a space whose y grows upwards counts them: the left and top edge in, the others out.
bool mouseInRect(CGPoint point, CGRect rect)
{
    // Half-open edges give a point on a shared border to one screen only. With screens spanning x
    // 0 to 1440 and 1440 to 2880, x = 1440 falls in the second.
    return point.x >= CGRectGetMinX(rect) && point.x < CGRectGetMaxX(rect) && point.y > CGRectGetMinY(rect)
        && point.y <= CGRectGetMaxY(rect);
}

CGFloat backingScale(const Window& window)
{
    const CGFloat scale = window.backingScaleFactor();
    // alignedToPixels divides by this value, so a scale of 0 or less becomes 1.
    return scale > 0 ? scale : 1;
}

CGRect alignedToPixels(CGRect rect, CGFloat scale)
{
    auto round = [scale](CGFloat value) { return std::round(value * scale) / scale; };
    // The edges are rounded and the size is derived from them, so both sides land on pixels. At
    // scale 2, x 10.3 with width 20.3 becomes 10.5 to 30.5, a width of 20.
    const CGFloat minX = round(CGRectGetMinX(rect)), minY = round(CGRectGetMinY(rect));
    return CGRectMake(minX, minY, round(CGRectGetMaxX(rect)) - minX, round(CGRectGetMaxY(rect)) - minY);
}

std::shared_ptr<ImageView> makeImageView(CGRect frame, const std::shared_ptr<const platform::graphics::Bitmap>& image,
    double alpha, std::optional<platform::graphics::Shadow> shadow)
{
    auto view = ImageView::create(frame);
    // Without scaling and pinned to the bottom left, the image keeps its own size and its offset
    // from the view's origin.
    view->setImageScaling(ImageView::Scaling::None);
    view->setImageAlignment(ImageView::Alignment::BottomLeft);
    view->setImage(platform::appkit::SymbolImage::plain(platform::graphics::Image::bitmap(image)));
    view->adoptBackingLayer();
    // The shadow falls outside the view's bounds and would be cut off by clipping.
    view->setClipsToBounds(false);
    view->setAlphaValue(alpha);
    if (shadow)
        platform::appkit::setShadow(*view, shadow);
    return view;
}

// The image a view of the ghost shows, read back from its image view.
std::shared_ptr<const platform::graphics::Bitmap> shownBitmap(const ImageView& view)
{
    const auto& image = view.image();
    return image ? image->image().bitmapData() : nullptr;
}

platform::graphics::Shadow shadowOf(const QXReorderDragOverlay::Shadow& shadow)
{
    return {shadow.offset, shadow.blurRadius, platform::graphics::Color::black(shadow.alpha)};
}

platform::quartz::TimingFunction easeOut()
{
    return {0, 0, 0.58, 1};
}

} // namespace

// --- Snapshots.

CGRect reorderSnapshotRect(View& view)
{
    const CGRect bounds = view.bounds();
    auto collection = vlEnclosingCollectionView(view);
    auto superview = collection ? collection->superview() : nullptr;
    // Outside a collection view there is no edge to measure the extra reach against, so the plain
    // bounds are used.
    if (!superview)
        return bounds;
    const CGRect edge = view.convertRectFromView(superview->bounds(), superview.get());
    // For a row from 0 to 300, an edge at 320 gives a limit of 320 and an edge at 500 gives 340.
    // An edge at 290 lies inside the row, and the bounds are returned unchanged: the rectangle is
    // widened, never narrowed.
    const CGFloat limit = std::min(CGRectGetMaxX(bounds) + kSnapshotReach, CGRectGetMaxX(edge));
    if (CGRectGetMaxX(bounds) >= limit)
        return bounds;
    return CGRectMake(CGRectGetMinX(bounds), CGRectGetMinY(bounds), limit - CGRectGetMinX(bounds), bounds.size.height);
}

std::optional<QXReorderSnapshot> reorderSnapshot(View& view)
{
    // Pending layout is settled first; otherwise the size and the picture could be out of date.
    view.layoutSubtreeIfNeeded();
    const CGRect rect = reorderSnapshotRect(view);
    // Written as a negated comparison so that a NaN size is turned away along with zero and
    // negative ones.
    if (!(rect.size.width > 0) || !(rect.size.height > 0))
        return std::nullopt;
    // A row's rounded corners are its superview's clip, not its own: that one stays.
    std::vector<std::shared_ptr<View>> unclipped;
    auto start = view.layer() && view.layer()->cornerRadius() > 0 ? view.superview()
                                                                   : std::static_pointer_cast<View>(view.shared_from_this());
    for (auto each = start; each; each = each->superview()) {
        // Clipping is lifted all the way up the ancestors, so that drawing past the row's edge
        // reaches the bitmap. Only views that did clip are remembered, so the restore below
        // switches clipping on for no others.
        if (each->clipsToBounds()) {
            each->setClipsToBounds(false);
            unclipped.push_back(each);
        }
    }
    // One pixel a point: the ghost shows the image at its own size, a point for a pixel.
    auto bitmap = view.cacheDisplayInRect(rect, 1);
    // Restored before the bitmap is checked, so a failed capture also leaves the views as they
    // were.
    for (const auto& each : unclipped)
        each->setClipsToBounds(true);
    if (!bitmap)
        return std::nullopt;
    return QXReorderSnapshot{std::make_shared<const platform::graphics::Bitmap>(std::move(bitmap.value())), rect};
}

// --- The overlay.

const QXReorderDragOverlay::Shadow& QXReorderDragOverlay::liftShadow()
{
    static const Shadow shadow{8, {0, -2}, 0.4};
    return shadow;
}

const QXReorderDragOverlay::Shadow& QXReorderDragOverlay::dragShadow()
{
    static const Shadow shadow{6, {0, -1}, 0.25};
    return shadow;
}

double QXReorderDragOverlay::animationDuration()
{
    constexpr uint64_t kFour = ModifierFlagMonitor::kShiftKeyMask | ModifierFlagMonitor::kControlKeyMask
        | ModifierFlagMonitor::kOptionKeyMask | ModifierFlagMonitor::kCommandKeyMask;
    // Other modifiers, such as Caps Lock, are masked out, and the comparison then asks for Shift
    // alone. Shift gives 0.48 seconds, four times the usual 0.12; Shift with Command gives 0.12.
    const uint64_t held = ModifierFlagMonitor::shared().modifiersPressed.get() & kFour;
    return held == ModifierFlagMonitor::kShiftKeyMask ? 0.48 : 0.12;
}

QXReorderDragOverlay& QXReorderDragOverlay::shared()
{
    // Never destroyed: monitors and fades may still ask for it while the process exits.
    static auto* overlay = new QXReorderDragOverlay();
    return *overlay;
}

std::shared_ptr<View> QXReorderDragOverlay::ghostView(const Window& window) const
{
    for (const auto& [each, ghost] : m_ghostViews) {
        // An entry whose window is gone locks to null and so matches no window.
        if (each.lock().get() == &window)
            return ghost;
    }
    return nullptr;
}

QXReorderDragOverlay::Ghost QXReorderDragOverlay::makeGhost(
    const std::vector<RowSnapshot>& snapshots, const Shadow& shadow, CGSize size, CGFloat stackExtra)
{
    Ghost ghost;
    ghost.view = std::make_shared<QXReorderGhostView>(CGRectMake(0, 0, size.width, size.height));
    ghost.view->adoptBackingLayer();
    ghost.view->setClipsToBounds(false);
    if (snapshots.empty())
        return ghost;
    const CGRect first = snapshots.front().screenFrame;
    ghost.imageViews.resize(snapshots.size());
    // The first snapshot's image is added last: it lies on top.
    for (size_t k = snapshots.size(); k-- > 0;) {
        const auto& snapshot = snapshots[k];
        const CGSize imageSize = ::imageSize(snapshot.image);
        // Frames are relative to the lead row and raised by stackExtra. With the lead at (100,
        // 500), another row at (100, 470) and an extra of 8, the lead sits at (0, 8) and the other
        // at (0, -22), below the ghost's bounds, which is why the ghost must not clip.
        const CGRect frame = CGRectMake(CGRectGetMinX(snapshot.screenFrame) - CGRectGetMinX(first),
            CGRectGetMinY(snapshot.screenFrame) - CGRectGetMinY(first) + stackExtra, imageSize.width, imageSize.height);
        auto view = makeImageView(frame, snapshot.image, k == 0 ? kLeadAlpha : kStackedAlpha, shadowOf(shadow));
        ghost.view->addSubview(view);
        // Views are added back to front but stored by snapshot index, so entry 0 is the lead row,
        // as spreadStack expects.
        ghost.imageViews[k] = view;
    }
    return ghost;
}

std::shared_ptr<View> QXReorderDragOverlay::cloneGhost(const View& ghost, CGSize size)
{
    auto clone = View::create(CGRectMake(0, 0, size.width, size.height));
    clone->adoptBackingLayer();
    clone->setClipsToBounds(false);
    for (const auto& subview : ghost.subviews()) {
        auto* imageView = dynamic_cast<ImageView*>(subview.get());
        auto image = imageView ? shownBitmap(*imageView) : nullptr;
        if (!image)
            continue;
        // The clone shares the bitmaps and copies each image's frame and alpha, without a shadow.
        // Subviews are visited in order, so the stacking stays the same.
        clone->addSubview(makeImageView(imageView->frame(), image, imageView->alphaValue(), std::nullopt));
    }
    return clone;
}

std::shared_ptr<Window> QXReorderDragOverlay::dragWindow(const Screen& screen)
{
    for (const auto& window : m_dragWindows) {
        // Screens are matched by frame, which gives one window per screen frame however often move
        // asks.
        if (auto on = window->screen(); on && CGRectEqualToRect(on->frame(), screen.frame()))
            return window;
    }
    using namespace platform::appkit;
    auto window = Window::create<QXReorderDragWindow>(screen.frame(), kWindowStyleMaskBorderless);
    window->setExcludedFromWindowsMenu(true);
    window->setBackgroundColor(platform::graphics::Color::clear());
    window->setOpaque(false);
    // The window covers the whole screen, so it has to let the mouse through to whatever lies
    // under it.
    window->setIgnoresMouseEvents(true);
    window->setHasShadow(false);
    window->setLevel(CGWindowLevelForKey(kCGDraggingWindowLevelKey));
    window->setCollectionBehavior(kWindowCollectionBehaviorCanJoinAllSpaces | kWindowCollectionBehaviorIgnoresCycle
        | kWindowCollectionBehaviorFullScreenAuxiliary);
    window->setTitleVisibility(WindowTitleVisibility::Hidden);
    window->setFrame(screen.frame(), false);
    // Comes to the front even when the application is not the active one.
    window->orderFrontRegardless();
    m_dragWindows.push_back(window);
    return window;
}

void QXReorderDragOverlay::place(View& ghost, Window& window, CGPoint screenOrigin) const
{
    const auto& content = window.contentView();
    if (!content || !m_ghostSize)
        return;
    // The point goes from screen to window to content view; a null source view stands for window
    // coordinates. Rounding uses this window's scale, so the same ghost may land slightly
    // differently on two screens.
    const CGPoint inWindow = window.convertPointFromScreen(screenOrigin);
    const CGPoint origin = content->convertPointFromView(inWindow, nullptr);
    ghost.setFrame(alignedToPixels(CGRectMake(origin.x, origin.y, m_ghostSize->width, m_ghostSize->height), backingScale(window)));
}

bool QXReorderDragOverlay::begin(
    const std::vector<RowSnapshot>& snapshots, bool followsMouse, CGPoint grab, CGPoint pointer, CGFloat stackOffset)
{
    // A drag that follows a touch hold takes the lift's shadow, so the change from one ghost to
    // the other does not alter it. tearDown leaves the lift ghost in place.
    const Shadow& shadow = m_liftGhost ? liftShadow() : dragShadow();
    // An earlier drag is cleared away without running its end action, and endCurrentDrag is
    // emptied. An action for the new drag therefore has to be set after begin returns.
    tearDown();
    if (snapshots.empty())
        return false;
    const CGSize lead = imageSize(snapshots.front().image);
    if (!(lead.width > 0) || !(lead.height > 0))
        return false;
    m_stackOffset = stackOffset;
    // Three rows at an offset of 6 add 12, so a lead image of 200 by 30 makes a ghost of 212 by
    // 42.
    const CGFloat extra = CGFloat(snapshots.size() - 1) * stackOffset;
    m_ghostSize = CGSizeMake(lead.width + extra, lead.height + extra);

    const CGPoint firstOrigin = snapshots.front().screenFrame.origin;
    const auto screens = Screen::screens();
    std::shared_ptr<Screen> screen;
    for (const auto& each : screens) {
        // The screen holding the lead row's origin is preferred, then the main screen, then the
        // first one listed. With no screen at all the drag does not start.
        if (mouseInRect(firstOrigin, each->frame())) {
            screen = each;
            break;
        }
    }
    if (!screen)
        screen = Screen::mainScreen();
    if (!screen && !screens.empty())
        screen = screens.front();
    if (!screen) {
        m_ghostSize.reset();
        return false;
    }
    auto window = dragWindow(*screen);
    auto ghost = makeGhost(snapshots, shadow, *m_ghostSize, extra);
    if (!ghost.view || !window->contentView()) {
        m_ghostSize.reset();
        return false;
    }
    // Every image starts exactly over its row: the stack's extra hangs below the lead row.
    const CGPoint origin = CGPointMake(firstOrigin.x, firstOrigin.y - extra);
    window->contentView()->addSubview(ghost.view);
    place(*ghost.view, *window, origin);
    m_ghostViews.emplace_back(window, ghost.view);
    m_stackImageViews = ghost.imageViews;
    // Keeps the ghost fixed under the mouse. With the ghost's origin at (100, 488) and a grab at
    // (150, 505) the offset is (50, 17), so a pointer at (160, 515) puts the origin at (110, 498).
    m_pointerOffset = CGPointMake(grab.x - origin.x, grab.y - origin.y);
    m_isActive = true;
    if (followsMouse)
        installEventMonitors();
    spreadStack(m_stackImageViews, extra);
    move(pointer);
    // Comes last, when the drag ghost already covers the row, so there is no moment without a
    // picture. A begin that returns false leaves the lift ghost showing.
    dropLiftGhost();
    return true;
}

void QXReorderDragOverlay::spreadStack(const std::vector<std::shared_ptr<ImageView>>& imageViews, CGFloat stackExtra)
{
    // A single image has nothing to fan out and is set in place without animation.
    if (imageViews.size() < 2) {
        if (!imageViews.empty())
            imageViews.front()->setFrameOrigin(CGPointMake(0, stackExtra));
        return;
    }
    const CGFloat offset = m_stackOffset;
    platform::appkit::AnimationContext::runAnimationGroup([&](platform::appkit::AnimationContext& context) {
        context.setDuration(animationDuration());
        context.setTimingFunction(easeOut());
        context.setAllowsImplicitAnimation(true);
        for (size_t i = 0; i < imageViews.size(); ++i) {
            const CGFloat step = CGFloat(i) * offset;
            // Each image goes one step right and one step down from the one before. With three
            // images, an offset of 6 and an extra of 12 they end at (0, 12), (6, 6) and (12, 0).
            platform::appkit::AnimationContext::animator(*imageViews[i]).setFrameOrigin(CGPointMake(step, stackExtra - step));
        }
    });
}

void QXReorderDragOverlay::move(CGPoint pointer)
{
    // Does nothing before a successful begin or after tearDown.
    if (!m_pointerOffset || !m_ghostSize)
        return;
    const CGPoint origin = CGPointMake(pointer.x - m_pointerOffset->x, pointer.y - m_pointerOffset->y);
    // The negative inset grows the rectangle on every side, so a screen's window is ready before
    // the ghost gets there.
    const CGRect reach = CGRectInset(CGRectMake(origin.x, origin.y, m_ghostSize->width, m_ghostSize->height),
        -kWindowReach, -kWindowReach);
    for (const auto& screen : Screen::screens()) {
        if (CGRectIntersectsRect(reach, screen->visibleFrame()))
            (void)dragWindow(*screen);
    }
    platform::quartz::Transaction::begin();
    // Implicit layer animations are off, or each new position would be animated and the ghost
    // would trail the pointer.
    platform::quartz::Transaction::setDisableActions(true);
    for (const auto& [weakWindow, ghost] : m_ghostViews) {
        auto window = weakWindow.lock();
        if (!window || !window->contentView())
            continue;
        if (!ghost->superview())
            window->contentView()->addSubview(ghost);
        place(*ghost, *window, origin);
    }
    if (!m_ghostViews.empty()) {
        // Held by value: emplace_back below can reallocate m_ghostViews, which would leave a
        // reference to its first entry dangling.
        const auto template_ = m_ghostViews.front().second;
        for (const auto& window : m_dragWindows) {
            if (ghostView(*window) || !window->contentView())
                continue;
            auto clone = cloneGhost(*template_, *m_ghostSize);
            window->contentView()->addSubview(clone);
            // Every window gets the ghost at the same screen position, so across a border each
            // screen shows its own part.
            place(*clone, *window, origin);
            m_ghostViews.emplace_back(window, clone);
        }
    }
    platform::quartz::Transaction::commit();
}

void QXReorderDragOverlay::tearDown()
{
    // Calling this with nothing under way is harmless: the lists are empty and the resets have no
    // effect. It drops endCurrentDrag without running it; finishCurrentDrag is the route that
    // does.
    removeEventMonitors();
    for (const auto& [window, ghost] : m_ghostViews)
        ghost->removeFromSuperview();
    m_ghostViews.clear();
    m_stackImageViews.clear();
    for (const auto& window : m_dragWindows)
        window->orderOut();
    m_dragWindows.clear();
    m_pointerOffset.reset();
    m_ghostSize.reset();
    m_isActive = false;
    endCurrentDrag = nullptr;
}

void QXReorderDragOverlay::finishCurrentDrag()
{
    // The action is moved out before it runs, so a nested call finds none and it runs once. The
    // member is then set to null explicitly, since a moved-from function has no specified content.
    auto action = std::move(endCurrentDrag);
    endCurrentDrag = nullptr;
    if (!m_isActive) {
        if (action)
            action();
        return;
    }
    if (action)
        action();
    // The action may already have torn the overlay down, hence the second look at m_isActive.
    if (m_isActive)
        tearDown();
}

void QXReorderDragOverlay::installEventMonitors()
{
    using namespace platform::appkit;
    constexpr EventMask mask = kEventMaskLeftMouseUp | kEventMaskMouseMoved | kEventMaskLeftMouseDragged;
    // The monitors hold a weak token instead of the overlay; once it has expired, a late event is
    // ignored.
    std::weak_ptr<bool> alive = m_alive;
    auto handle = [alive](const Event& event) {
        if (alive.expired())
            return;
        auto& overlay = shared();
        if (event.type == EventType::LeftMouseUp) {
            overlay.finishCurrentDrag();
            return;
        }
        // The position is asked for in screen coordinates, because an event's own location depends
        // on the window it belongs to.
        overlay.move(Event::mouseLocation());
        // Bit 0 is the left button. If its release went unseen, the next movement finds it up and
        // ends the drag.
        if (!(Event::pressedMouseButtons() & 1))
            overlay.finishCurrentDrag();
    };
    if (!m_localMonitor) {
        // A local monitor sees this application's events and a global one those sent to others, so
        // following the mouse everywhere takes both. The local one returns the event, so normal
        // handling goes on.
        m_localMonitor = Event::addLocalMonitorForEventsMatchingMask(mask, [handle](const Event& event) -> std::optional<Event> {
            handle(event);
            return event;
        });
    }
    if (!m_globalMonitor)
        m_globalMonitor = Event::addGlobalMonitorForEventsMatchingMask(mask, handle);
}

void QXReorderDragOverlay::removeEventMonitors()
{
    using platform::appkit::Event;
    if (m_localMonitor)
        Event::removeMonitor(m_localMonitor);
    if (m_globalMonitor)
        Event::removeMonitor(m_globalMonitor);
    // Cleared so that installEventMonitors, which adds only where none is held, can install them
    // again.
    m_localMonitor.reset();
    m_globalMonitor.reset();
}

void QXReorderDragOverlay::lift(const RowSnapshot& snapshot, Window& window)
{
    const CGSize size = imageSize(snapshot.image);
    const auto& content = window.contentView();
    // No lift starts during a drag, whose own ghost already shows the row, or for an empty image.
    if (m_isActive || !(size.width > 0) || !(size.height > 0) || !content)
        return;
    auto ghost = makeGhost({snapshot}, liftShadow(), size, 0);
    // An earlier lift ghost goes at once, without a fade, so at most one is held.
    if (m_liftGhost)
        m_liftGhost->removeFromSuperview();
    const CGRect inContent = content->convertRectFromView(window.convertRectFromScreen(snapshot.screenFrame), nullptr);
    ghost.view->setFrame(alignedToPixels(inContent, backingScale(window)));
    // Unlike a drag ghost, this one lives in the row's own window and needs no drag window.
    content->addSubview(ghost.view);
    m_liftGhost = ghost.view;
    auto fade = platform::quartz::BasicAnimation::animationWithKeyPath("shadowOpacity");
    // Only the start is given, so the animation runs from 0 up to the opacity the layer already
    // has, and that value stays when it ends.
    fade->setFromValue(0.0);
    fade->setDuration(animationDuration());
    fade->setTimingFunction(easeOut());
    for (const auto& imageView : ghost.imageViews) {
        if (const auto& layer = imageView->layer())
            layer->addAnimation(fade, "qxLiftFadeIn");
    }
}

void QXReorderDragOverlay::dropLiftGhost()
{
    if (!m_liftGhost)
        return;
    // The member is emptied before the fade begins, so a new lift during the fade gets its own
    // ghost. The completion block keeps the old one alive until it leaves its superview.
    auto ghost = std::move(m_liftGhost);
    m_liftGhost.reset();
    platform::appkit::AnimationContext::runAnimationGroup(
        [&](platform::appkit::AnimationContext& context) {
            context.setDuration(animationDuration());
            context.setTimingFunction(easeOut());
            platform::appkit::AnimationContext::animator(*ghost).setAlphaValue(0);
        },
        [ghost] { ghost->removeFromSuperview(); });
}
