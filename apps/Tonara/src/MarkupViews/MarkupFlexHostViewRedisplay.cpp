// MarkupFlexHostView: fresh motions, and the visible-rectangle and display patches with their held layers.
#include "MarkupFlexHostView.h"

#include <algorithm>
#include <vector>

#include "platform/AppKit/ViewLayerDelegate.h"
#include "platform/ObjectRuntime/MemberTable.h"
#include "platform/ObjectRuntime/ObjectAssociations.h"
#include "platform/QuartzCore/Layer.h"

#include "QXClassMembers.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXMotion.h"
#include "TNQXContainerLayerClass.h"
#include "TNQXLayerPainting.h"

using platform::appkit::View;
using platform::appkit::ViewLayerDelegate;
using platform::quartz::Layer;
using platform::runtime::ClassRegistry;
using platform::runtime::Implementation;
using platform::runtime::MemberTable;
using platform::runtime::ObjectAssociations;

namespace {

// Installing, calling the previous implementation and restoring must all use this same key.
constexpr const char* kPatchKey = "MarkupFlexHostView";

// Only the addresses of these two serve as association keys; their values are never read. They
// must stay separate objects, or the two records would overwrite each other.
const char kCompletedDisplaySize = 0;   // On a layer: its bounds size at its last complete display.
const char kFullyVisible = 0;           // On a layer: its view was last seen wholly visible.

// Shared by all hosts in the process. While this or the popover flag is set, visibleRectDidChange
// holds back layers that already have contents.
bool s_boundaryMoveInProgress = false;
bool s_popoverFollowInProgress = false;
bool s_redisplayPatchesAttempted = false;

// Weak tables: freed motions and layers leave by themselves at the next walk.
std::vector<std::weak_ptr<QXMotion>>& freshMotions()
{
    // Allocated once and never deleted, so the table can still be used while other statics are
    // destroyed at exit.
    static auto* motions = new std::vector<std::weak_ptr<QXMotion>>;
    return *motions;
}

std::vector<std::weak_ptr<Layer>>& deferredVisibleRectLayers()
{
    static auto* layers = new std::vector<std::weak_ptr<Layer>>;
    return *layers;
}

template<class T>
void addOnce(std::vector<std::weak_ptr<T>>& table, const std::shared_ptr<T>& object)
{
    // Expired entries go first, then the object is added only if absent: holding one layer three
    // times leaves one entry.
    std::erase_if(table, [](const auto& weak) { return weak.expired(); });
    if (std::none_of(table.begin(), table.end(), [&](const auto& weak) { return weak.lock() == object; }))
        table.push_back(object);
}

template<class T>
void remove(std::vector<std::weak_ptr<T>>& table, const T* object)
{
    // Sweeps out expired entries along with the object asked for.
    std::erase_if(table, [&](const auto& weak) {
        auto held = weak.lock();
        return !held || held.get() == object;
    });
}

// Associations are keyed by the shared object, so the layer must be owned by a shared pointer.
std::shared_ptr<const void> identity(const Layer& layer)
{
    return const_cast<Layer&>(layer).shared_from_this();
}

void setFullyVisible(const Layer& layer, std::optional<bool> full)
{
    // No value is stored as null, which fullyVisibleFlag reads back as no flag at all, distinct
    // from NO.
    ObjectAssociations::set(identity(layer), &kFullyVisible, full ? std::make_shared<bool>(*full) : nullptr);
}

// A flag of YES becomes NO; none stays none.
void lowerFullyVisible(const Layer& layer)
{
    if (MarkupFlexHostView::fullyVisibleFlag(layer).value_or(false))
        setFullyVisible(layer, false);
}

bool whollyVisible(const View& view)
{
    return CGRectContainsRect(view.visibleRect(), view.bounds());
}

// The platform's own change, with the flag the containers' redisplay filter reads set around it.
void runOwnVisibleRectChange(const std::function<void(View&)>& own, View& view)
{
    // The earlier value is put back rather than NO, so a change nested in another does not lower
    // the flag for the outer one.
    const bool before = markupVisibleRectChangeInProgress();
    setMarkupVisibleRectChangeInProgress(true);
    own(view);
    setMarkupVisibleRectChangeInProgress(before);
}

void runOwnVisibleRectChange(View& view)
{
    // Goes straight to the implementation beneath this patch, so a change released by the flush is
    // not held back again by visibleRectDidChange.
    runOwnVisibleRectChange([](View& of) { View::visibleRectDidChangeHook().callPrevious(kPatchKey, of); }, view);
}

void visibleRectDidChange(const std::function<void(View&)>& own, View& view)
{
    auto layer = view.layer();
    if (!layer) {
        runOwnVisibleRectChange(own, view);
        return;
    }
    // A layer without contents is never skipped or held here, since it has nothing to show until
    // it is drawn.
    if (layer->contents()) {
        // Complete at this size: nothing the change could reveal.
        if (auto completed = MarkupFlexHostView::completedDisplaySize(*layer);
            completed && completed->width == layer->bounds().size.width && completed->height == layer->bounds().size.height)
            return;
        // The change is put off, not lost: flushDeferredLayerRedisplays runs it later from the
        // table.
        if (s_boundaryMoveInProgress || s_popoverFollowInProgress) {
            addOnce(deferredVisibleRectLayers(), layer);
            return;
        }
    }
    // A hidden view that has a markup helper gets no change at all; a hidden view without one
    // still runs the platform's own.
    if (auto delegate = ViewLayerDelegate::viewOf(*layer); delegate && vlHelperMaybe(*delegate) && delegate->isHiddenOrHasHiddenAncestor())
        return;
    runOwnVisibleRectChange(own, view);
}

void recordDisplay(Layer& layer)
{
    auto view = ViewLayerDelegate::viewOf(layer);
    if (!view)
        return;
    // Any of the three makes the display complete. A layer displayed whole at 200 by 40 records
    // that size, and later visible-rectangle changes are skipped while its bounds match exactly;
    // at 200 by 60 they run again.
    if (whollyVisible(*view) || view->wantsUpdateLayer() || buttonDrawsNothing(*view)) {
        ObjectAssociations::set(identity(layer), &kCompletedDisplaySize, std::make_shared<CGSize>(layer.bounds().size));
        return;
    }
    // A partial display erases the record, so the next visible-rectangle change is not skipped and
    // can draw the rest.
    ObjectAssociations::set(identity(layer), &kCompletedDisplaySize, nullptr);
    lowerFullyVisible(layer);
}

void installDisplayRecord()
{
    // Once: the member table takes no member out, so a test's restore leaves the record in place.
    static bool recorded = false;
    if (recorded)
        return;
    recorded = true;
    QXDeclareClasses();
    auto backing = ClassRegistry::lookUpClass("NSViewBackingLayer");
    // Fetched before the recording is put in place. Looked up later, from inside the recording, it
    // would find the recording itself and call it without end.
    auto display = backing ? MemberTable::function<QXLayerDisplayMember>(*backing, "display") : nullptr;
    if (!display)
        return;
    auto recording = Implementation::make<QXLayerDisplayMember>(
        [display](Layer& layer, const std::function<void()>& own) {
            // The display runs first and is recorded afterwards, so the record describes a display
            // that has taken place.
            display(layer, own);
            recordDisplay(layer);
        },
        MemberTable::implementation(*backing, "display")->typeEncoding());
    // Added over the inherited member; a display of the class's own is replaced, still called first.
    if (!MemberTable::add(*backing, "display", recording))
        MemberTable::define(*backing, "display", recording);
}

} // namespace

void MarkupFlexHostView::installFreshMotionExchange()
{
    static bool attempted = false;
    if (attempted)
        return;
    attempted = true;
    // A fresh motion heading for an opacity of 0 or less is sent to 1 before the previous
    // implementation sees it; a target of 0.4 stays. The motion then enters the table that
    // hasFreshMotion reads.
    QXMotion::markFreshSlot().install("tn_markFresh", [](const auto& previous, QXMotion& motion) {
        // A target that is not a number counts as above 0 and stays.
        if (motion.targetValueForChannel(QXMotion::kOpacity) <= 0)
            motion.setTarget(1.0, QXMotion::kOpacity, false);
        previous(motion);
        addOnce(freshMotions(), motion.shared_from_this());
    });
}

// Sweeps as it searches: motions freed or no longer fresh are erased on the way, up to the first
// match. Motions marked fresh before the exchange was installed are not in the table and are not
// found.
bool MarkupFlexHostView::hasFreshMotion(const View& host)
{
    installFreshMotionExchange();
    auto& motions = freshMotions();
    for (auto entry = motions.begin(); entry != motions.end();) {
        auto motion = entry->lock();
        if (!motion || !motion->fresh()) {
            // Erasing returns the next entry, so the walk advances by itself only past entries it
            // keeps.
            entry = motions.erase(entry);
            continue;
        }
        // An owner that cannot be read may lie anywhere: a host lays out eagerly rather than miss it.
        auto owner = motion->fieldNamed("_owner");
        if (!owner || owner.get() == &host || owner->isDescendantOf(host))
            return true;
        ++entry;
    }
    return false;
}

void MarkupFlexHostView::installLayerRedisplayPatches()
{
    if (s_redisplayPatchesAttempted)
        return;
    // Set before the hook is tested, so a missing hook is not tried again until
    // restoreLayerRedisplayPatchesForTesting lowers it.
    s_redisplayPatchesAttempted = true;
    auto& visibleRectChange = View::visibleRectDidChangeHook();
    if (visibleRectChange.isMissing())
        return;
    visibleRectChange.install(kPatchKey, [](const auto& own, View& view) { visibleRectDidChange(own, view); });
    installDisplayRecord();
}

void MarkupFlexHostView::restoreLayerRedisplayPatchesForTesting()
{
    View::visibleRectDidChangeHook().restore(kPatchKey);
    // Held layers are dropped without running their changes. Lowering the flag afterwards lets the
    // visible-rectangle patch be installed anew.
    deferredVisibleRectLayers().clear();
    s_redisplayPatchesAttempted = false;
}

void MarkupFlexHostView::flushDeferredLayerRedisplays()
{
    // Walks a copy, because the loop removes entries and a change it runs may hold further layers.
    const auto held = deferredVisibleRectLayers();
    for (const auto& weak : held) {
        auto layer = weak.lock();
        if (!layer)
            continue;
        auto view = ViewLayerDelegate::viewOf(*layer);
        if (!view) {
            // Without its view there is no change to run.
            remove(deferredVisibleRectLayers(), layer.get());
            continue;
        }
        if (view->isHiddenOrHasHiddenAncestor()) {
            // A YES is lowered so that, once the view is shown whole and its layer is held again,
            // the flush sees a difference and runs the change.
            lowerFullyVisible(*layer);
            remove(deferredVisibleRectLayers(), layer.get());
            continue;
        }
        // Was YES and still whole: the layer stays held and nothing runs. From none or NO to
        // whole, the flag becomes YES and the change runs. From YES to partial, it becomes NO and
        // the change runs. Partial with no flag runs and leaves none.
        const bool full = whollyVisible(*view);
        const auto previous = fullyVisibleFlag(*layer);
        if (previous && *previous == full) {
            if (full)
                continue;   // complete as it was: held on
        } else if (full || previous) {
            setFullyVisible(*layer, full);
        }
        // Removed before the change runs, so that a layer held again during it stays in the table.
        remove(deferredVisibleRectLayers(), layer.get());
        runOwnVisibleRectChange(*view);
    }
    std::erase_if(deferredVisibleRectLayers(), [](const auto& weak) { return weak.expired(); });
}

// Forgets the held layers without running their changes; call flushDeferredLayerRedisplays first
// where they are still wanted.
void MarkupFlexHostView::clearDeferredLayerRedisplays()
{
    deferredVisibleRectLayers().clear();
}

size_t MarkupFlexHostView::deferredLayerRedisplayCount()
{
    // Swept first, so freed layers are not counted.
    std::erase_if(deferredVisibleRectLayers(), [](const auto& weak) { return weak.expired(); });
    return deferredVisibleRectLayers().size();
}

bool MarkupFlexHostView::boundaryMoveInProgress()
{
    return s_boundaryMoveInProgress;
}

void MarkupFlexHostView::setBoundaryMoveInProgress(bool inProgress)
{
    // Only sets the flag. Releasing what was held is up to the caller, as synchronizeFlagDidChange
    // does after lowering it.
    s_boundaryMoveInProgress = inProgress;
}

bool MarkupFlexHostView::popoverFollowInProgress()
{
    return s_popoverFollowInProgress;
}

void MarkupFlexHostView::setPopoverFollowInProgress(bool inProgress)
{
    // Lowering this releases nothing either; held layers wait for a flush or a clear.
    s_popoverFollowInProgress = inProgress;
}

bool MarkupFlexHostView::visibleRectChangeInProgress()
{
    return markupVisibleRectChangeInProgress();
}

std::optional<CGSize> MarkupFlexHostView::completedDisplaySize(const Layer& layer)
{
    // No value means that no display was recorded or that the last one recorded was partial.
    auto size = std::static_pointer_cast<CGSize>(ObjectAssociations::get(identity(layer), &kCompletedDisplaySize));
    return size ? std::optional<CGSize>(*size) : std::nullopt;
}

std::optional<bool> MarkupFlexHostView::fullyVisibleFlag(const Layer& layer)
{
    // Three answers: YES or NO as last stored, or none when no visibility has been noted. Callers
    // must keep none apart from NO, as the flush does.
    auto flag = std::static_pointer_cast<bool>(ObjectAssociations::get(identity(layer), &kFullyVisible));
    return flag ? std::optional<bool>(*flag) : std::nullopt;
}
