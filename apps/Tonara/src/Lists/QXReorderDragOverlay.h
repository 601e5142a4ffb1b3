// QXReorderDragOverlay: the picture of dragged rows that follows the pointer over every window and screen, in
// transparent click-through windows of its own; the ghost of a row lifted by a touch hold; and the rows' snapshots.
#pragma once

// One overlay per process (shared()), main thread only. A reorder drag
// begins it with snapshots of the moving rows (the first is the row under
// the pointer): a ghost of their images stacked in a cascade is shown in a
// borderless window at the dragging level on the snapshots' screen, and in
// one more on every screen the ghost comes within 20 points of (there a
// copy without shadows). move() carries the ghost to the pointer; while the
// drag follows the mouse, monitors of the application's own and other
// applications' mouse events move it too and report a release through
// endCurrentDrag. tearDown() closes every window. A touch hold lifts one row
// in place (lift()) until dropLiftGhost() fades it out.
//
//     auto& overlay = QXReorderDragOverlay::shared();
//     if (overlay.begin(snapshots, true, grab, pointer, 8))
//         overlay.endCurrentDrag = [weak] { ... };
//     overlay.move(pointer);
//     overlay.tearDown();

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/AppKit/View.h"
#include "platform/Foundation/Geometry.h"

namespace platform::appkit {
class EventMonitor;
class ImageView;
class Screen;
class Window;
}
namespace platform::graphics {
class Bitmap;
}

// A view's drawing and the part of the view it covers (the view's coordinates).
struct QXReorderSnapshot {
    std::shared_ptr<const platform::graphics::Bitmap> image;
    CGRect localRect = CGRectZero;
};

// The rectangle a snapshot of `view` covers: its bounds, reaching up to 40
// points further right while that stays within its list's superview.
CGRect reorderSnapshotRect(platform::appkit::View& view);
// The view drawn into a bitmap of reorderSnapshotRect() (laid out first,
// clipping lifted meanwhile); none for an empty rectangle or a failed drawing.
std::optional<QXReorderSnapshot> reorderSnapshot(platform::appkit::View& view);

class QXReorderDragOverlay {
public:
    struct RowSnapshot {
        std::shared_ptr<const platform::graphics::Bitmap> image;
        CGRect screenFrame = CGRectZero;
    };
    struct Shadow {
        CGFloat blurRadius = 0;
        CGSize offset{0, 0};
        double alpha = 0;
    };
    // The stronger shadow of a row held by a touch, and the lighter one of a mouse drag; black.
    static const Shadow& liftShadow();
    static const Shadow& dragShadow();
    // 0.12 s, or 0.48 s while Shift alone of the four modifier keys is held.
    static double animationDuration();
    static constexpr CGFloat kWindowReach = 20;

    static QXReorderDragOverlay& shared();

    // True when a ghost is shown. Ends an earlier drag first.
    bool begin(const std::vector<RowSnapshot>& snapshots, bool followsMouse, CGPoint grab, CGPoint pointer,
        CGFloat stackOffset);
    // The ghost to `pointer` (screen coordinates), keeping its offset to the grab; nothing before a begin.
    void move(CGPoint pointer);
    // Every ghost and window gone, the monitors removed, endCurrentDrag cleared; the lift ghost stays.
    void tearDown();
    // One row's ghost over it in its window, its shadow fading in; nothing during a drag.
    void lift(const RowSnapshot& snapshot, platform::appkit::Window& window);
    // The lift ghost fades out and goes.
    void dropLiftGhost();
    // What the monitors do at a release: endCurrentDrag, then a tear-down if still active.
    void finishCurrentDrag();

    // What a release noticed by the monitors runs.
    std::function<void()> endCurrentDrag;

    // --- State, for the dragger and tests.

    bool isActive() const { return m_isActive; }
    const std::vector<std::shared_ptr<platform::appkit::Window>>& dragWindows() const { return m_dragWindows; }
    // The ghost shown in `window`, or none.
    std::shared_ptr<platform::appkit::View> ghostView(const platform::appkit::Window& window) const;
    const std::vector<std::shared_ptr<platform::appkit::ImageView>>& stackImageViews() const { return m_stackImageViews; }
    std::optional<CGSize> ghostSize() const { return m_ghostSize; }
    std::optional<CGPoint> pointerOffsetInGhostScreen() const { return m_pointerOffset; }
    CGFloat stackOffset() const { return m_stackOffset; }
    const std::shared_ptr<platform::appkit::View>& liftGhost() const { return m_liftGhost; }
    bool hasEventMonitors() const { return m_localMonitor || m_globalMonitor; }

    // Steps of the above.
    struct Ghost {
        std::shared_ptr<platform::appkit::View> view;
        std::vector<std::shared_ptr<platform::appkit::ImageView>> imageViews;
    };
    static Ghost makeGhost(const std::vector<RowSnapshot>& snapshots, const Shadow& shadow, CGSize size, CGFloat stackExtra);
    static std::shared_ptr<platform::appkit::View> cloneGhost(const platform::appkit::View& ghost, CGSize size);
    std::shared_ptr<platform::appkit::Window> dragWindow(const platform::appkit::Screen& screen);
    void spreadStack(const std::vector<std::shared_ptr<platform::appkit::ImageView>>& imageViews, CGFloat stackExtra);
    void installEventMonitors();
    void removeEventMonitors();

private:
    QXReorderDragOverlay() = default;
    void place(platform::appkit::View& ghost, platform::appkit::Window& window, CGPoint screenOrigin) const;

    std::vector<std::pair<std::weak_ptr<platform::appkit::Window>, std::shared_ptr<platform::appkit::View>>> m_ghostViews;
    std::vector<std::shared_ptr<platform::appkit::Window>> m_dragWindows;
    std::optional<CGPoint> m_pointerOffset;
    std::optional<CGSize> m_ghostSize;
    std::shared_ptr<platform::appkit::EventMonitor> m_localMonitor;
    std::shared_ptr<platform::appkit::EventMonitor> m_globalMonitor;
    std::vector<std::shared_ptr<platform::appkit::ImageView>> m_stackImageViews;
    CGFloat m_stackOffset = 8;
    bool m_isActive = false;
    std::shared_ptr<platform::appkit::View> m_liftGhost;
    // The overlay lives for the process; its monitors and queued blocks hold this weakly.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
