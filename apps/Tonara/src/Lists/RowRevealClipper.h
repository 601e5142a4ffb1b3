// RowRevealClipper: a list's rows that enter or leave with an animated item change, shown as if uncovered or covered
// by the rows around them: a layer mask over the part that shows, an opacity that follows it.
#pragma once

// Main thread only. A list makes its clipper on first use and keeps it for
// its life; the clipper holds the list weakly and the rows it tracks
// strongly. An entering row shows only above the top edge of the row below
// it (which glides down to make room); a leaving row stays in place and
// shows only above the top edge of the row that glides up over it. Rows
// with no such neighbour (at the end of the list) that enter, or leave,
// within one main-queue turn share one edge, moved by the list spring in
// frames of 1/60 s. An entering row whose insertion scales, alone in its
// group, grows and fades in instead. The clipper is an object of the
// animation driver while it tracks a row; each frame it measures the rows
// after every motion of that frame has moved them (QXAfterAnimationTick.h).
// A row is done after about a second with a neighbour, four seconds of
// group time without one, at once when it leaves the list or loses its
// height, and when the driver asks for little animation: then it is shown
// whole, without mask or transform, and a leaving row goes to the list's
// pool (or out of the list).
//
//     list->revealClipper().enter(row);   // the placement pass, for a row of a new item
//     list->revealClipper().exit(row);    // for a visible row of a removed item

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/Foundation/Geometry.h"

#include "QXAnimationDriver.h"
#include "QXSpring.h"

class QXModelBase;
class TNQXListView;

namespace platform::appkit {
class View;
}

class RowRevealClipper final : public QXAnimationTarget, public std::enable_shared_from_this<RowRevealClipper> {
    struct PassKey { };

public:
    using ViewPointer = std::shared_ptr<platform::appkit::View>;

    // The rows of one group, entering or leaving within one main-queue turn: their edge and its clock.
    struct UncoveredBlock {
        std::optional<double> start;
        int ticks = 0;
        QXSpring spring;
        // Top and bottom (top-down list coordinates) the edge travels between; found once, at first need.
        std::optional<std::pair<CGFloat, CGFloat>> extent;
    };
    struct Tracked {
        ViewPointer view;
        bool entering = false;
        std::optional<double> start;
        std::weak_ptr<platform::appkit::View> cover;
        std::weak_ptr<QXModelBase> coverModel;
        // Leaving rows: the least fraction shown so far.
        CGFloat shown = 1;
        std::shared_ptr<UncoveredBlock> block;
        // Entering rows: the insertion's start scale, 1 for none.
        CGFloat scale = 1;
    };

    static std::shared_ptr<RowRevealClipper> create(const std::shared_ptr<TNQXListView>& list);
    RowRevealClipper(PassKey, const std::shared_ptr<TNQXListView>& list);

    // Starts revealing `view`; a row still leaving is taken back from where it shows.
    void enter(const ViewPointer& view);
    // Starts covering `view`, which has left the list's rows but not its subviews.
    void exit(const ViewPointer& view);
    // Drops `view` without animation (its mask and transform go).
    void forget(platform::appkit::View& view);

    std::vector<ViewPointer> exitingViews() const;
    std::vector<ViewPointer> trackedViews() const;
    const std::vector<Tracked>& tracked() const { return m_tracked; }
    bool isRunning() const { return !m_tracked.empty(); }
    // The first leaving row `matches` accepts, or none.
    ViewPointer exitingViewWhere(const std::function<bool(platform::appkit::View&)>& matches) const;
    // The lowest edge the groups stand at now (top-down list coordinates), or none.
    std::optional<CGFloat> furthestUncoveredEdge() const;

    bool animateFrame(double frameTime, bool shouldStop) override;

    // The share of its way a group's edge has gone `seconds` after it set off: the damped spring from rest at 0
    // towards 1, evaluated directly.
    static double revealProgress(const QXSpring& spring, double seconds);
    // Seconds of group time per frame.
    static constexpr double kGroupFrame = 1.0 / 60;

private:
    std::shared_ptr<UncoveredBlock> pendingBlock(bool entering);
    void startRunning();
    void advanceEntries(bool finishing, double now);
    bool stepEntry(Tracked& record, double now);
    void present(Tracked& record, CGFloat fraction);
    void applyEnteringScale(Tracked& record, CGFloat fraction);
    void cleanUp(const Tracked& record);
    ViewPointer findCover(platform::appkit::View& view) const;
    ViewPointer storedCover(const Tracked& record) const;
    std::optional<std::pair<CGFloat, CGFloat>> blockExtent(const UncoveredBlock& block) const;
    std::optional<CGFloat> edgeOf(const UncoveredBlock& block, bool entering, std::optional<std::pair<CGFloat, CGFloat>> extent) const;
    // Top and bottom of a frame of the list's, top-down.
    std::pair<CGFloat, CGFloat> topDown(CGRect frame) const;

    std::weak_ptr<TNQXListView> m_list;
    std::vector<Tracked> m_tracked;
    bool m_running = false;
    std::map<bool, std::shared_ptr<UncoveredBlock>> m_pendingBlocks;
};
