// platform::appkit::Window and Panel: the application's windows: frame and content by style, level, collection
// behaviour, ordering with children and sheets, key and main status, the first responder and the key-view loop,
// occlusion, live resize, frame autosave, the screen they are on, and the application's list of them.
#pragma once

// A titled window's frame is its content rectangle with the title bar above
// it (kTitleBarHeight); other windows' frames and contents coincide. Window
// coordinates start at the frame's bottom left, where the content view sits.
// Windows are made through Window::create<T>(…), which gives them their
// content view and adds them to the application's window list
// (applicationWindows(), in creation order, while they live). A subclass
// takes the Key as its constructor's first parameter and passes it on.
//
// Ordered-in windows stand in one front-to-back order: higher levels in
// front, and among equals the most recently ordered front first. A child
// window stands right in front of its parent (behind it when added below) and
// moves with it; an attached sheet is a child in front. Sheets queue: the
// next begins when the attached one ends, and a critical sheet goes in front
// of the attached one at once. Windows announce key, main, move, resize,
// live-resize and occlusion changes through the default notification centre
// (with the window as object) and are observable for "firstResponder",
// "childWindows", "attachedSheet", "isKeyWindow" and "occlusionState". Main
// thread, except isVisible(), which subclasses may answer by thread.
//
// A process may replace some members for every window through their slots
// (the platform's method exchange): "makeKeyAndOrderFront:",
// "orderFrontRegardless", "close", "sendEvent:", "addChildWindow:ordered:",
// "removeChildWindow:", "accessibilityChildren" and "accessibilityHitTest:".
// A subclass's override of one of them reaches the slot by calling the base
// member, as a subclass calling super reaches an exchanged implementation.
//
//     auto panel = Window::create<Panel>(CGRectMake(0, 0, 352, 149), kWindowStyleMaskNonactivatingPanel);
//     panel->setLevel(2006);
//     panel->orderFrontRegardless();

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/Responder.h"
#include "platform/AppKit/View.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/ObjectRuntime/HookSlot.h"
#include "platform/Observation/AssociatedObjects.h"
#include "platform/Foundation/Geometry.h"
#include "platform/Observation/Observable.h"
#include "platform/Undo/UndoManager.h"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::appkit {

class Appearance;
class Screen;

using WindowLevel = int32_t;
inline constexpr WindowLevel kNormalWindowLevel = 0;
inline constexpr WindowLevel kFloatingWindowLevel = 3;
inline constexpr WindowLevel kMainMenuWindowLevel = 24;
inline constexpr WindowLevel kStatusWindowLevel = 25;
inline constexpr WindowLevel kPopUpMenuWindowLevel = 101;

using WindowStyleMask = uint64_t;
inline constexpr WindowStyleMask kWindowStyleMaskBorderless = 0;
inline constexpr WindowStyleMask kWindowStyleMaskTitled = 1 << 0;
inline constexpr WindowStyleMask kWindowStyleMaskClosable = 1 << 1;
inline constexpr WindowStyleMask kWindowStyleMaskMiniaturizable = 1 << 2;
inline constexpr WindowStyleMask kWindowStyleMaskResizable = 1 << 3;
inline constexpr WindowStyleMask kWindowStyleMaskUtilityWindow = 1 << 4;
inline constexpr WindowStyleMask kWindowStyleMaskDocModalWindow = 1 << 6;
inline constexpr WindowStyleMask kWindowStyleMaskNonactivatingPanel = 1 << 7;
inline constexpr WindowStyleMask kWindowStyleMaskHUDWindow = 1 << 13;
inline constexpr WindowStyleMask kWindowStyleMaskFullSizeContentView = 1 << 15;

// Where a window is ordered relative to another.
enum class WindowOrderingMode { Below = -1, Out = 0, Above = 1 };

inline constexpr const char* kWindowDidBecomeKeyNotification = "NSWindowDidBecomeKeyNotification";
inline constexpr const char* kWindowDidResignKeyNotification = "NSWindowDidResignKeyNotification";
inline constexpr const char* kWindowDidBecomeMainNotification = "NSWindowDidBecomeMainNotification";
inline constexpr const char* kWindowDidResignMainNotification = "NSWindowDidResignMainNotification";
inline constexpr const char* kWindowDidMoveNotification = "NSWindowDidMoveNotification";
inline constexpr const char* kWindowDidResizeNotification = "NSWindowDidResizeNotification";
inline constexpr const char* kWindowWillStartLiveResizeNotification = "NSWindowWillStartLiveResizeNotification";
inline constexpr const char* kWindowDidEndLiveResizeNotification = "NSWindowDidEndLiveResizeNotification";
inline constexpr const char* kWindowDidChangeOcclusionStateNotification = "NSWindowDidChangeOcclusionStateNotification";
inline constexpr const char* kWindowWillCloseNotification = "NSWindowWillCloseNotification";
// Posted by the parent as a sheet is attached to it, and after it ended.
inline constexpr const char* kWindowWillBeginSheetNotification = "NSWindowWillBeginSheetNotification";
inline constexpr const char* kWindowDidEndSheetNotification = "NSWindowDidEndSheetNotification";
// Posted as a window comes on screen or leaves it, once ordered in or out.
inline constexpr const char* kWindowDidOrderOnScreenNotification = "NSWindowDidOrderOnScreenAndFinishAnimatingNotification";
inline constexpr const char* kWindowDidOrderOffScreenNotification = "NSWindowDidOrderOffScreenAndFinishAnimatingNotification";

using WindowCollectionBehavior = uint64_t;
inline constexpr WindowCollectionBehavior kWindowCollectionBehaviorCanJoinAllSpaces = 1 << 0;
inline constexpr WindowCollectionBehavior kWindowCollectionBehaviorMoveToActiveSpace = 1 << 1;
inline constexpr WindowCollectionBehavior kWindowCollectionBehaviorStationary = 1 << 4;
inline constexpr WindowCollectionBehavior kWindowCollectionBehaviorIgnoresCycle = 1 << 6;
inline constexpr WindowCollectionBehavior kWindowCollectionBehaviorFullScreenAuxiliary = 1 << 8;
// Kept out of the side-by-side tiling of full-screen windows.
inline constexpr WindowCollectionBehavior kWindowCollectionBehaviorFullScreenDisallowsTiling = 1 << 12;
inline constexpr WindowCollectionBehavior kWindowCollectionBehaviorCanJoinAllApplications = 1 << 18;

// The properties whose setters a process may hook, all through one slot.
enum class WindowProperty {
    StyleMask, Level, CollectionBehavior, Title, Appearance, Opaque, HasShadow, IgnoresMouseEvents, HidesOnDeactivate,
    BecomesKeyOnlyIfNeeded, Movable, MinSize, MaxSize, WorksWhenModal,
};

// How the window animates as it is ordered in and out.
using WindowAnimationBehavior = int64_t;
inline constexpr WindowAnimationBehavior kWindowAnimationBehaviorDefault = 0;
inline constexpr WindowAnimationBehavior kWindowAnimationBehaviorNone = 2;
inline constexpr WindowAnimationBehavior kWindowAnimationBehaviorDocumentWindow = 3;
inline constexpr WindowAnimationBehavior kWindowAnimationBehaviorUtilityWindow = 4;
inline constexpr WindowAnimationBehavior kWindowAnimationBehaviorAlertPanel = 5;

enum class WindowTitleVisibility { Visible = 0, Hidden = 1 };
// The title bar's buttons, in the platform's numbers.
enum class WindowButton { Close = 0, Miniaturize = 1, Zoom = 2 };

using WindowOcclusionState = uint64_t;
inline constexpr WindowOcclusionState kWindowOcclusionStateVisible = 1 << 1;

class Window : public Responder,
               public observation::Observable,
               public observation::AssociatedObjects,
               public std::enable_shared_from_this<Window> {
public:
    static constexpr CGFloat kTitleBarHeight = 28;

    class Key {
        Key() = default;
        friend class Window;
    };

    template<typename T = Window, typename... Args>
    static std::shared_ptr<T> create(Args&&... args)
    {
        auto window = std::make_shared<T>(Key(), std::forward<Args>(args)...);
        window->didCreate();
        return window;
    }

    Window(Key, CGRect contentRect, WindowStyleMask style = kWindowStyleMaskTitled);
    ~Window() override;

    static CGRect frameRectForContentRect(CGRect content, WindowStyleMask style);
    static CGRect contentRectForFrameRect(CGRect frame, WindowStyleMask style);
    CGRect contentRectForFrameRect(CGRect frame) const { return contentRectForFrameRect(frame, m_style); }
    CGRect frameRectForContentRect(CGRect content) const { return frameRectForContentRect(content, m_style); }

    // The platform's name of the window's class ("NSWindow"); subclasses answer theirs.
    virtual std::string className() const { return "NSWindow"; }
    virtual bool canBecomeKeyWindow() const { return true; }
    virtual bool canBecomeMainWindow() const { return true; }

    uint32_t windowNumber() const { return m_number; }
    WindowStyleMask styleMask() const { return m_style; }
    void setStyleMask(WindowStyleMask style) { setProperty(WindowProperty::StyleMask, [&] { m_style = style; }); }

    CGRect frame() const { return m_frame; }
    // The content view takes the new content size; a move or a resize is
    // announced (a resize to windowDidResize() first), and children move with
    // the window. `display` is recorded only: nothing is drawn here.
    virtual void setFrame(CGRect frame, bool display = true);
    bool lastFrameChangeDisplayed() const { return m_displayed; }
    void setFrameOrigin(CGPoint origin) { setFrame(CGRectMake(origin.x, origin.y, m_frame.size.width, m_frame.size.height)); }
    void setContentSize(CGSize size);
    // What the window does when the application updates its windows (Application::setWindowsNeedUpdate); nothing here.
    virtual void update() { }
    // The frame moved down (then right) just enough that its top edge lies
    // within the screen's visible frame; unchanged without a screen.
    virtual CGRect constrainFrameRect(CGRect frame, const std::shared_ptr<Screen>& screen) const;
    // Centred across the main screen's visible frame, a third of the way down.
    void center();

    const std::shared_ptr<View>& contentView() const { return m_contentView; }
    // The view takes the window's content size.
    void setContentView(std::shared_ptr<View> view);

    WindowLevel level() const { return m_level; }
    virtual void setLevel(WindowLevel level) { setProperty(WindowProperty::Level, [&] { m_level = level; }); }
    WindowCollectionBehavior collectionBehavior() const { return m_collectionBehavior; }
    void setCollectionBehavior(WindowCollectionBehavior behavior)
    {
        setProperty(WindowProperty::CollectionBehavior, [&] { m_collectionBehavior = behavior; });
    }

    virtual bool isVisible() const { return m_visible; }
    void orderFront();
    // Ordered front even when the application is not active; through orderFrontRegardlessHook().
    virtual void orderFrontRegardless() { orderFrontRegardlessHook()(*this); }
    static runtime::HookSlot<void(Window&)>& orderFrontRegardlessHook();
    void orderBack();
    virtual void orderOut();
    // Above or below the window numbered `relativeTo` (0: in front of or
    // behind all of its level), or out.
    virtual void orderWindow(WindowOrderingMode mode, uint32_t relativeTo);
    // The position in the application's front-to-back order; -1 when ordered out.
    int orderedIndex() const;
    // The window of a number, while it lives.
    static std::shared_ptr<Window> windowWithWindowNumber(uint32_t number);
    // The front-most window at `point` (screen coordinates) among this
    // application's ordered-in windows and the window server's scene, behind
    // the window numbered `below` when it is given; 0 for none.
    static uint32_t windowNumberAtPoint(CGPoint point, uint32_t below = 0) { return windowNumberAtPointHook()(point, below); }
    // The member behind windowNumberAtPoint, which a process may replace ("windowNumberAtPoint:belowWindowWithWindowNumber:").
    static runtime::HookSlot<uint32_t(CGPoint, uint32_t)>& windowNumberAtPointHook();

    bool isKeyWindow() const;
    bool isMainWindow() const;
    // Refused (nothing changes) when the window cannot become key or main.
    void makeKeyWindow();
    void makeMainWindow();
    // Ordered front, then key and main; through makeKeyAndOrderFrontHook().
    virtual void makeKeyAndOrderFront();
    static runtime::HookSlot<void(Window&)>& makeKeyAndOrderFrontHook();
    virtual void becomeKeyWindow() { }
    virtual void resignKeyWindow() { }
    virtual void becomeMainWindow() { }
    virtual void resignMainWindow() { }

    // The window's first responder, the window itself when no other took it.
    std::shared_ptr<Responder> firstResponder() const;
    // The first responder gives way without being asked (a text view that
    // refuses to resign among them): the window takes its place. `object`
    // names whose editing ends; any object ends every edit here.
    void endEditingFor(const void* object);
    // Asks the current one to resign and `responder` (null: the window) to
    // accept and become it; false and no change when either refuses.
    virtual bool makeFirstResponder(const std::shared_ptr<Responder>& responder);
    std::shared_ptr<View> initialFirstResponder() const { return m_initialFirstResponder.lock(); }
    void setInitialFirstResponder(const std::shared_ptr<View>& view) { m_initialFirstResponder = view; }
    // The first responder moves along the key-view loop to the next (or
    // previous) view that can become the key view; through its slot.
    void selectNextKeyView() { selectNextKeyViewHook()(*this); }
    void selectPreviousKeyView() { selectPreviousKeyViewHook()(*this); }
    // The same from `view` on, whether or not it is the first responder; through its slot.
    void selectKeyViewFollowingView(const std::shared_ptr<View>& view) { selectKeyViewFollowingViewHook()(*this, view); }
    void selectKeyViewPrecedingView(const std::shared_ptr<View>& view) { selectKeyViewPrecedingViewHook()(*this, view); }
    // "selectNextKeyView:", "selectPreviousKeyView:", "selectKeyViewFollowingView:"
    // and "selectKeyViewPrecedingView:": a process may replace each for every
    // window. The originals step along the loop directly, never through another slot.
    static runtime::HookSlot<void(Window&)>& selectNextKeyViewHook();
    static runtime::HookSlot<void(Window&)>& selectPreviousKeyViewHook();
    static runtime::HookSlot<void(Window&, const std::shared_ptr<View>&)>& selectKeyViewFollowingViewHook();
    static runtime::HookSlot<void(Window&, const std::shared_ptr<View>&)>& selectKeyViewPrecedingViewHook();
    // Links every view of the content into one loop by where it stands:
    // siblings from the top of the window down, those level with each other
    // from the left, each view before its subviews; the last leads back to
    // the content view. What code linked by hand is replaced.
    void recalculateKeyViewLoop();
    int keyViewLoopRecalculations() const { return m_keyViewLoopRecalculations; }
    // Tab (Shift-Tab) that no view took selects the next (previous) key
    // view; other keys are dropped, as at the end of any responder chain.
    void keyDown(const Event& event) override;
    // While the first responder changes: 1 along the loop, 2 back along it, 0 directly.
    uint64_t keyViewSelectionDirection() const { return m_keyViewSelectionDirection; }
    // Delivers an event of this window: mouse events to the view under them,
    // key events to the first responder. A subclass's override reaches the
    // delivery by calling this, which goes through sendEventHook(): a process
    // may replace the member for every window ("sendEvent:").
    virtual void sendEvent(const Event& event) { sendEventHook()(*this, event); }
    // The window's key equivalents: its content view's tree, for a key event
    // that code hands the window itself (a text field offering Return).
    bool performKeyEquivalent(const Event& event) override;
    static runtime::HookSlot<void(Window&, const Event&)>& sendEventHook();
    // "hitTestForContext:", private: the hit test after a touch, the content
    // view's at the context's point; none without a content view. A touch
    // down (kEventSubtypeTouch) is delivered to the view it finds, which
    // becomes first responder when View::needsToBecomeFirstResponderOnTouchDownHook()
    // says so. It may run on any thread, and may be missing.
    static runtime::HookSlot<std::shared_ptr<View>(Window&, const HitTestContext&)>& hitTestForContextHook();
    // An updateConstraints pass over the views of the window, each before its subviews.
    void updateConstraintsIfNeeded();
    // A pointer moving or dragged over the window first goes past the
    // tracking areas of its views: an area of a shown view, active now
    // (always, in the key window, in the active application, or while its
    // owner is the first responder) and, during a drag, one enabled then,
    // holds the pointer inside its rectangle (the view's visible rectangle
    // for kTrackingInVisibleRect). Owners that are views hear mouseExited()
    // for the areas the pointer left, then mouseEntered() for those it came
    // into; an area gone or inactive since is forgotten without a word.
    // While the window accepts mouse-moved events (not by default) a move
    // goes on to the view under the pointer and up its responder chain;
    // otherwise only the owners of areas tracking moves that hold the pointer
    // hear it, once each.
    bool acceptsMouseMovedEvents() const { return m_acceptsMouseMovedEvents; }
    void setAcceptsMouseMovedEvents(bool accepts) { m_acceptsMouseMovedEvents = accepts; }

    // Both through their slots below; the window announces "childWindows" around each change.
    void addChildWindow(const std::shared_ptr<Window>& child, WindowOrderingMode mode);
    void removeChildWindow(const std::shared_ptr<Window>& child);
    static runtime::HookSlot<void(Window&, const std::shared_ptr<Window>&, WindowOrderingMode)>& addChildWindowHook();
    static runtime::HookSlot<void(Window&, const std::shared_ptr<Window>&)>& removeChildWindowHook();
    std::vector<std::shared_ptr<Window>> childWindows() const;
    std::shared_ptr<Window> parentWindow() const { return m_parent.lock(); }

    // `completion` gets endSheet's code, on the main queue.
    void beginSheet(const std::shared_ptr<Window>& sheet, std::function<void(int returnCode)> completion = {});
    void beginCriticalSheet(const std::shared_ptr<Window>& sheet, std::function<void(int returnCode)> completion = {});
    void endSheet(const std::shared_ptr<Window>& sheet, int returnCode = 0);
    std::shared_ptr<Window> attachedSheet() const;
    // Attached first, then those waiting, in order.
    std::vector<std::shared_ptr<Window>> sheets() const;
    std::shared_ptr<Window> sheetParent() const { return m_sheetParent.lock(); }
    bool isSheet() const { return !m_sheetParent.expired(); }

    bool inLiveResize() const { return m_liveResize; }
    // A resize by the user: start, frames, end, each view hearing the start
    // and the end, the window's windowWillStartLiveResize() before the
    // views and its windowDidEndLiveResize() after them.
    void startLiveResize();
    void endLiveResize();
    // The window server resizes the window towards `proposed`: the window
    // answers the size it takes (windowWillResize()), and the frame of that
    // size keeps the edges the proposal kept (an edge that did not move stays
    // put; where both moved, the bottom left). A drag's proposal passes `drag`,
    // the event that moved the edge, which is the application's current event
    // meanwhile; a proposal from outside a drag (tiling, zoom) passes none.
    void resizeTowardsFrame(CGRect proposed, const std::optional<Event>& drag = std::nullopt);
    // What the window, as its own delegate, hears of a resize; the platform's own do nothing (the size as proposed).
    virtual void windowWillStartLiveResize() { }
    virtual CGSize windowWillResize(CGSize proposed) { return proposed; }
    virtual void windowDidResize() { }
    virtual void windowDidEndLiveResize() { }

    // The private queries of how thick the resize areas are, for the pointer
    // or (forTouch) a finger: eight values, a pair per edge for the right,
    // top, left and bottom edges, the edge's thickness first and then its
    // corner's. Exterior areas lie outside the frame, the others inside it.
    // The platform's own fill in its defaults (0 for a window that is not
    // resizable); a subclass may override them. Either may be missing (its
    // slot says so), and then the window server asks neither the platform
    // nor an override.
    using ResizeThicknesses = std::array<CGFloat, 8>;
    virtual void getExteriorResizeEdgeThicknesses(ResizeThicknesses& record, bool forTouch = false) const;
    virtual void getResizeEdgeAndCornerThicknesses(ResizeThicknesses& record, bool forTouch = false) const;
    // "_getExteriorResizeEdgeThicknesses:forTouch:" and "_getResizeEdgeAndCornerThicknesses:forTouch:".
    static runtime::HookSlot<void(const Window&, ResizeThicknesses&, bool)>& exteriorResizeEdgeThicknessesHook();
    static runtime::HookSlot<void(const Window&, ResizeThicknesses&, bool)>& resizeEdgeAndCornerThicknessesHook();
    // "_noteExteriorResizeMarginsMayHaveChanged", private and maybe missing:
    // the window server asks for the exterior areas again; counted here.
    static runtime::HookSlot<void(Window&)>& noteExteriorResizeMarginsMayHaveChangedHook();
    int exteriorResizeMarginNotes() const { return m_exteriorResizeMarginNotes; }

    // The frame is stored under "NSWindow Frame " + name in the application's
    // settings whenever it changes; setting a name already stored moves the window there.
    const std::string& frameAutosaveName() const { return m_autosaveName; }
    bool setFrameAutosaveName(std::string name);
    // A stored frame text ("x y w h", then the screen's frame): the frame, or
    // none when its first four numbers are not a finite origin and a positive size.
    static std::optional<CGRect> frameFromAutosaveText(std::string_view text);
    static std::string autosaveText(CGRect frame, CGRect screenFrame);

    // Announces the close, ends the sheet, leaves the parent, orders out and
    // gives up key and main; through closeHook().
    virtual void close() { closeHook()(*this); }
    static runtime::HookSlot<void(Window&)>& closeHook();
    // The title bar's close control: asks the handler (the delegate's
    // windowShouldClose:) and closes only when it allows; true when closed.
    void setShouldCloseHandler(std::function<bool()> handler) { m_shouldClose = std::move(handler); }
    bool clickCloseControl();
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { setProperty(WindowProperty::Title, [&] { m_title = std::move(title); }); }

    // The appearance of the window's views unless they set their own; null: the application's.
    const std::shared_ptr<const Appearance>& appearance() const { return m_appearance; }
    void setAppearance(std::shared_ptr<const Appearance> appearance)
    {
        setProperty(WindowProperty::Appearance, [&] { m_appearance = std::move(appearance); });
    }

    // Visible while the window is ordered in, unless the window server (a test)
    // says that something covers it; each change is announced.
    WindowOcclusionState occlusionState() const;
    void setOcclusionState(std::optional<WindowOcclusionState> state);

    // The screen holding the largest part of the frame; none when it is on none.
    std::shared_ptr<Screen> screen() const;
    // Device pixels per point: its screen's, else the main screen's, else 1.
    virtual CGFloat backingScaleFactor() const;

    CGRect convertRectToScreen(CGRect rect) const { return CGRectOffset(rect, m_frame.origin.x, m_frame.origin.y); }
    CGRect convertRectFromScreen(CGRect rect) const { return CGRectOffset(rect, -m_frame.origin.x, -m_frame.origin.y); }
    CGPoint convertPointToScreen(CGPoint point) const { return CGPointMake(point.x + m_frame.origin.x, point.y + m_frame.origin.y); }
    CGPoint convertPointFromScreen(CGPoint point) const { return CGPointMake(point.x - m_frame.origin.x, point.y - m_frame.origin.y); }

    CGFloat alphaValue() const { return m_alpha; }
    void setAlphaValue(CGFloat alpha) { m_alpha = alpha; }
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { setProperty(WindowProperty::Opaque, [&] { m_opaque = opaque; }); }
    bool hasShadow() const { return m_hasShadow; }
    void setHasShadow(bool hasShadow) { setProperty(WindowProperty::HasShadow, [&] { m_hasShadow = hasShadow; }); }
    bool ignoresMouseEvents() const { return m_ignoresMouseEvents; }
    void setIgnoresMouseEvents(bool ignores)
    {
        setProperty(WindowProperty::IgnoresMouseEvents, [&] { m_ignoresMouseEvents = ignores; });
    }
    bool hidesOnDeactivate() const { return m_hidesOnDeactivate; }
    void setHidesOnDeactivate(bool hides)
    {
        setProperty(WindowProperty::HidesOnDeactivate, [&] { m_hidesOnDeactivate = hides; });
    }
    // Stored for whoever asks (a window server here neither moves nor sizes by them).
    bool isMovable() const { return m_movable; }
    void setMovable(bool movable) { setProperty(WindowProperty::Movable, [&] { m_movable = movable; }); }
    CGSize minSize() const { return m_minSize; }
    void setMinSize(CGSize size) { setProperty(WindowProperty::MinSize, [&] { m_minSize = size; }); }
    CGSize maxSize() const { return m_maxSize; }
    void setMaxSize(CGSize size) { setProperty(WindowProperty::MaxSize, [&] { m_maxSize = size; }); }
    // Whether the window takes events while another window runs modally.
    bool worksWhenModal() const { return m_worksWhenModal; }
    void setWorksWhenModal(bool works) { setProperty(WindowProperty::WorksWhenModal, [&] { m_worksWhenModal = works; }); }
    bool isAccessibilityElement() const { return m_accessibilityElement; }
    void setAccessibilityElement(bool element) { m_accessibilityElement = element; }

    // Whether the window and accessibility should skip it; a subclass may answer by thread.
    virtual bool accessibilityIsIgnored() const { return !m_accessibilityElement; }

    // The window's element for assistive technologies (role "AXWindow", its
    // frame the window's), made on first use and held by the window; it
    // answers its children and hit tests with the two members below.
    const std::shared_ptr<AccessibilityObject>& accessibilityElement() const;
    // The window whose element `element` is; none for any other element.
    static std::shared_ptr<Window> windowOfAccessibilityElement(const AccessibilityObject* element);
    // Its content view, then the attached sheet's element; through its slot.
    std::optional<AccessibilityElements> accessibilityChildren() const { return accessibilityChildrenHook()(*this); }
    // For a screen point inside the frame, the content's element there, else
    // the window's element; none outside. Through its slot.
    std::shared_ptr<AccessibilityObject> accessibilityHitTest(CGPoint point) { return accessibilityHitTestHook()(*this, point); }
    static runtime::HookSlot<std::optional<AccessibilityElements>(const Window&)>& accessibilityChildrenHook();
    static runtime::HookSlot<std::shared_ptr<AccessibilityObject>(Window&, CGPoint)>& accessibilityHitTestHook();

    // The part of the content the title bar leaves free, in window coordinates:
    // below the title bar of a titled window whose content reaches under it.
    CGRect contentLayoutRect() const;
    // Whether a drag in the background of the content moves the window.
    bool isMovableByWindowBackground() const { return m_movableByWindowBackground; }
    void setMovableByWindowBackground(bool movable) { m_movableByWindowBackground = movable; }
    // A drag of the window by the user that follows the pointer from `event`
    // on; the window server moves the window, so here it is counted only.
    void performWindowDragWithEvent(const Event& event);
    int windowDragsPerformed() const { return m_windowDragsPerformed; }
    WindowAnimationBehavior animationBehavior() const { return m_animationBehavior; }
    void setAnimationBehavior(WindowAnimationBehavior behavior) { m_animationBehavior = behavior; }
    // The title bar's look: stored for the drawing and for whoever asks.
    bool titlebarAppearsTransparent() const { return m_titlebarAppearsTransparent; }
    void setTitlebarAppearsTransparent(bool transparent) { m_titlebarAppearsTransparent = transparent; }
    WindowTitleVisibility titleVisibility() const { return m_titleVisibility; }
    void setTitleVisibility(WindowTitleVisibility visibility) { m_titleVisibility = visibility; }
    // The title bar's button of `kind` for a window whose style mask has it
    // (closable, miniaturizable, resizable for the zoom button), made on first
    // ask and kept; none otherwise.
    virtual std::shared_ptr<View> standardWindowButton(WindowButton kind) const;
    // What is drawn behind the content view; none: the window's default.
    const std::optional<graphics::Color>& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<graphics::Color> color) { m_backgroundColor = std::move(color); }
    // How long an animated frame change to `frame` takes, in seconds: 0.2 s
    // for every 150 points the farthest edge moves.
    virtual double animationResizeTime(CGRect frame) const;
    // Whether the window's state is restored at the next launch; stored only.
    bool isRestorable() const { return m_restorable; }
    void setRestorable(bool restorable) { m_restorable = restorable; }
    // Whether closing releases the window; windows here are held by their
    // owners' pointers, so it is stored only.
    bool isReleasedWhenClosed() const { return m_releasedWhenClosed; }
    void setReleasedWhenClosed(bool released) { m_releasedWhenClosed = released; }

    // Left out of the Windows menu's list.
    bool isExcludedFromWindowsMenu() const { return m_excludedFromWindowsMenu; }
    void setExcludedFromWindowsMenu(bool excluded) { m_excludedFromWindowsMenu = excluded; }
    // The type name of the controller that owns the window ("" without one):
    // code tells kinds of window apart by it, as it cannot by their class.
    const std::string& windowControllerTypeName() const { return m_controllerTypeName; }
    void setWindowControllerTypeName(std::string name) { m_controllerTypeName = std::move(name); }
    // The mark a process's ordering replacements set on the windows they
    // brought front; the window only keeps it.
    bool isOrderedFrontMarked() const { return m_orderedFrontMarked; }
    void setOrderedFrontMarked(bool marked) { m_orderedFrontMarked = marked; }
    // A flag a process keeps on the window for its own purposes; false until set.
    bool associatedFlag() const { return m_associatedFlag; }
    void setAssociatedFlag(bool flag) { m_associatedFlag = flag; }
    // Whether the window is the window server's stand-in for a layer's
    // animation rather than a window of the application's making.
    virtual bool isLayerAnimationWindow() const { return false; }

    // The undo manager of what is edited in the window, made when first asked for.
    undo::UndoManager& undoManager();

    // Every setter of a WindowProperty stores its value through this slot
    // (the platform's property setters): a replacement calls `previous`,
    // which stores it, and acts before or after. The window may still be in
    // the making (a panel sets its own defaults).
    using PropertySetter = void(Window&, WindowProperty, const std::function<void()>& store);
    static runtime::HookSlot<PropertySetter>& propertySetterHook();

protected:
    void setProperty(WindowProperty property, const std::function<void()>& store)
    {
        propertySetterHook()(*this, property, store);
    }

private:
    std::unique_ptr<undo::UndoManager> m_undoManager;

    struct QueuedSheet {
        std::shared_ptr<Window> sheet;
        std::function<void(int)> completion;
    };

    void didCreate();
    void deliverEvent(const Event& event);
    void deliverEventToViews(const Event& event);
    void performClose();
    void performAddChildWindow(const std::shared_ptr<Window>& child, WindowOrderingMode mode);
    void performRemoveChildWindow(const std::shared_ptr<Window>& child);
    // Entered and exited for the areas of the content's views; true when `event` went to area owners instead.
    bool trackPointer(const Event& event);
    void selectKeyViewAlongLoop(const std::shared_ptr<View>& view, bool forwards);
    void setVisible(bool visible);
    void noteOcclusion(WindowOcclusionState before);
    void attachSheet(QueuedSheet queued);
    void saveAutosavedFrame() const;

    const uint32_t m_number;
    WindowStyleMask m_style;
    CGRect m_frame;
    bool m_displayed = true;
    std::shared_ptr<View> m_contentView;
    WindowLevel m_level = kNormalWindowLevel;
    WindowCollectionBehavior m_collectionBehavior = 0;
    bool m_visible = false;
    std::optional<WindowOcclusionState> m_occlusion;
    CGFloat m_alpha = 1;
    bool m_opaque = true;
    bool m_hasShadow = true;
    bool m_ignoresMouseEvents = false;
    bool m_hidesOnDeactivate = false;
    bool m_movable = true;
    CGSize m_minSize {0, 0};
    CGSize m_maxSize {std::numeric_limits<CGFloat>::max(), std::numeric_limits<CGFloat>::max()};
    bool m_worksWhenModal = false;
    bool m_accessibilityElement = true;
    mutable std::shared_ptr<AccessibilityObject> m_accessibilityElementObject;
    bool m_movableByWindowBackground = false;
    int m_windowDragsPerformed = 0;
    WindowAnimationBehavior m_animationBehavior = kWindowAnimationBehaviorDefault;
    bool m_titlebarAppearsTransparent = false;
    WindowTitleVisibility m_titleVisibility = WindowTitleVisibility::Visible;
    std::optional<graphics::Color> m_backgroundColor;
    bool m_restorable = false;
    bool m_releasedWhenClosed = true;
    std::weak_ptr<Responder> m_firstResponder;
    std::weak_ptr<View> m_initialFirstResponder;
    mutable std::array<std::shared_ptr<View>, 3> m_standardButtons;
    std::weak_ptr<Window> m_parent;
    std::vector<std::pair<std::weak_ptr<Window>, WindowOrderingMode>> m_children;
    std::weak_ptr<Window> m_sheetParent;
    std::vector<QueuedSheet> m_attachedSheets;   // Attached, the critical one last.
    std::vector<QueuedSheet> m_waitingSheets;
    bool m_liveResize = false;
    int m_exteriorResizeMarginNotes = 0;
    uint64_t m_keyViewSelectionDirection = 0;
    int m_keyViewLoopRecalculations = 0;
    std::string m_autosaveName;
    std::string m_title;
    std::string m_controllerTypeName;
    std::function<bool()> m_shouldClose;
    bool m_excludedFromWindowsMenu = false;
    bool m_orderedFrontMarked = false;
    bool m_associatedFlag = false;
    std::shared_ptr<const Appearance> m_appearance;
    bool m_acceptsMouseMovedEvents = false;
    // The tracking areas that held the pointer at the last move, by their view and what they were.
    struct AreaHoldingPointer {
        std::weak_ptr<View> view;
        TrackingArea area;
    };
    std::vector<AreaHoldingPointer> m_areasHoldingPointer;
    // The view each button's mouse-down went to, which hears that button's drags and its up wherever the pointer
    // goes: left, right, other.
    std::weak_ptr<View> m_mouseDownViews[3];
};

// A panel: never the main window; floating and hiding on deactivation as set.
class Panel : public Window {
public:
    Panel(Key key, CGRect contentRect, WindowStyleMask style = kWindowStyleMaskTitled);
    std::string className() const override { return "NSPanel"; }
    bool canBecomeMainWindow() const override { return false; }

    bool isFloatingPanel() const { return m_floating; }
    void setFloatingPanel(bool floating);
    bool becomesKeyOnlyIfNeeded() const { return m_becomesKeyOnlyIfNeeded; }
    void setBecomesKeyOnlyIfNeeded(bool flag)
    {
        setProperty(WindowProperty::BecomesKeyOnlyIfNeeded, [&] { m_becomesKeyOnlyIfNeeded = flag; });
    }

private:
    bool m_floating = false;
    bool m_becomesKeyOnlyIfNeeded = false;
};

// The application's windows that still live, in the order they were made.
std::vector<std::shared_ptr<Window>> applicationWindows();
// Those ordered in, front to back.
std::vector<std::shared_ptr<Window>> orderedWindows();
std::shared_ptr<Window> keyWindow();
std::shared_ptr<Window> mainWindow();

} // namespace platform::appkit
