// TNQXSourceEffectDropTargetView: a source row's drop target for effects, dragged from another row's effect list or
// from outside as effect data: it shows a pulsing accent wash while a drag it can take hovers, tells the row it is
// targeted, opens the row after a short hover, and hands the effects to the source.
#pragma once

// Main thread only; the pulse runs on the main run loop in the common
// modes (so it keeps going while the drag tracks), the hover's expansion on
// the main queue.
//
// Copy or move: during a drag from one of the application's own lists,
// Option held copies, else the effects move. A drag from outside copies
// whenever its source allows a copy, and moves only when it allows no copy,
// so that what the cursor says is what the row's drop does. Effects from
// outside are decoded from the pasteboard's effect data, each a new effect;
// an item that does not decode is skipped. The source decides what it takes
// (canAcceptEffectDrop); a drag it refuses gets no operation.
//
// Idle → tracking on an acceptable enter, update or local evaluation → idle
// on exit, the drag's end, a refusal, or after a drop. While tracking: the
// pulse runs, the row is flagged targeted (through the node's binding, else
// the source's row face), and at most one expansion is pending.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/DraggingInfo.h"

#include "QXDrawView.h"
#include "QXListDropSession.h"
#include "TNEffectHost.h"

namespace platform::dispatch {
class RunLoopTimer;
class WorkItem;
}
class TNModelSource;
class TNQXSourceDropDestinationAction;
class TNQXSourceDropDestinationBinding;

class TNQXSourceEffectDropTargetView : public QXDrawView, public QXLocalDropDestination {
public:
    static constexpr double kPulseTicksPerSecond = 60;
    static constexpr double kExpandAfterSeconds = 0.5;
    static constexpr double kWashAlpha = 0.22;

    explicit TNQXSourceEffectDropTargetView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    ~TNQXSourceEffectDropTargetView() override;
    std::string className() const override { return "TNQXSourceEffectDropTargetView"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;

    platform::appkit::DragOperation draggingEntered(const platform::appkit::DraggingInfo& sender) override;
    platform::appkit::DragOperation draggingUpdated(const platform::appkit::DraggingInfo& sender) override;
    void draggingExited(const platform::appkit::DraggingInfo* sender) override;
    bool prepareForDragOperation(const platform::appkit::DraggingInfo& sender) override;
    bool performDragOperation(const platform::appkit::DraggingInfo& sender) override;

    bool localDropUpdated(const std::vector<std::string>& offeredTypes) override;
    void localDropEnded() override { endDropTracking(); }
    void performLocalDrop() override;

    std::shared_ptr<platform::appkit::View> hitTest(CGPoint point) override;
    bool wantsUpdateLayer() const override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

    // Whether the drag this view is handed now copies (see above): the
    // drag being delivered, else the application's own list drag, else a
    // drag from outside that allows a copy. A drop action reads it of the
    // view it runs for.
    bool dropCopies() const;
    static bool dropCopies(const platform::appkit::DraggingInfo* sender);
    // The effects a drag from outside carries, each decoded afresh; failing items skipped.
    static TNEffectList effectsFromPasteboard(const platform::appkit::Pasteboard& pasteboard);
    // The effects of the application's own list drag in progress, in order.
    static TNEffectList localMovingEffects();

    bool trackingDrop() const { return m_trackingDrop; }
    double blinkAmount() const { return m_blinkAmount; }
    bool expansionPending() const;
    const std::vector<std::string>& registeredTypes() const { return m_types; }
    // Where the wash is drawn at a pulse strength: 2 − 0.5 × strength in from every side.
    static CGRect washRect(CGRect bounds, double blinkAmount);

private:
    std::shared_ptr<TNQXSourceEffectDropTargetView> self();
    std::shared_ptr<TNModelSource> boundSource() const;
    TNEffectList effectsFromDrag(const platform::appkit::DraggingInfo& sender) const;
    bool canAcceptEffects(const TNEffectList& effects, bool copying) const;
    platform::appkit::DragOperation dragUpdate(const platform::appkit::DraggingInfo& sender);
    void beginTracking();
    void endDropTracking();
    void setDropTargeted(bool flag);
    void startBlink();
    void scheduleExpandOnHover();
    void expandForDrop();
    bool finishDrop(bool taken);

    bool m_trackingDrop = false;
    double m_blinkAmount = 0;
    std::shared_ptr<platform::dispatch::RunLoopTimer> m_blinkTimer;
    std::shared_ptr<platform::dispatch::WorkItem> m_expandWorkItem;
    std::shared_ptr<TNQXSourceDropDestinationAction> m_dropAction;
    std::shared_ptr<TNQXSourceDropDestinationBinding> m_targetedBinding;
    std::vector<std::string> m_types;
    // The drag being delivered now, for a drop action to read.
    const platform::appkit::DraggingInfo* m_deliveredDrag = nullptr;
};
