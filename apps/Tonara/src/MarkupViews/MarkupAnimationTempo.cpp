// MarkupAnimationTempo: the springs' tables, the restore pass, the window's springs and the climb above a changed view.
#include "MarkupAnimationTempo.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/View.h"
#include "platform/Dispatch/Queue.h"

#include "MarkupFlexHostView.h"
#include "QXElement.h"
#include "QXFlexHostView.h"
#include "QXMarkupDisclosureView.h"
#include "QXMotion.h"
#include "QXView.h"
#include "QXWindow.h"

using namespace std::chrono_literals;
using platform::appkit::View;

namespace {

// Gives the motions of markup views and windows a spring for a change and later puts the default
// back. Setting a spring records it in one table; stamping, done while Shift alone is held, enters
// the motion in a second table that a delayed pass on the main queue works off once none of its
// motions moves. animateNextLayout() climbs from a changed view, marks each flex level to animate
// and gives the spring to everything below the point where it stops. The tables are shared by the
// whole process and have no lock.
constexpr platform::appkit::EventModifierFlags kCombinationModifiers = 0x1E0000;
constexpr platform::appkit::EventModifierFlags kShiftModifier = 0x20000;
constexpr auto kRestoreDelay = 250ms;

// A motion's entry lives while the motion does: an entry whose motion has
// gone (or whose address a newer motion took) counts as absent.
struct Entry {
    std::weak_ptr<QXMotion> motion;
    QXSpring spring;
};

struct TempoState {
    std::map<const QXMotion*, Entry> stampedSprings;
    std::map<const QXMotion*, Entry> pendingRestores;
    bool restoreScheduled = false;
    // Motions that die with a spring of their own leave their entries: they
    // are swept out whenever the table has doubled since the last sweep.
    size_t sweepAtSize = 64;
    // Grows with every reset, so that a pass queued before one does nothing.
    unsigned generation = 0;
};

TempoState& state()
{
    // Allocated once and never destroyed, so code that still runs while the process exits finds it
    // intact.
    static auto* shared = new TempoState();
    return *shared;
}

bool isEntryOf(const Entry& entry, const QXMotion& motion)
{
    auto held = entry.motion.lock();
    return held && held.get() == &motion;
}

const Entry* stampedEntry(const QXMotion& motion)
{
    auto& table = state().stampedSprings;
    auto found = table.find(&motion);
    if (found == table.end())
        return nullptr;
    if (!isEntryOf(found->second, motion)) {
        table.erase(found);
        return nullptr;
    }
    return &found->second;
}

void scheduleRestorePass();

void restorePass()
{
    auto& shared = state();
    shared.restoreScheduled = false;
    // One moving motion puts off the whole pass: if one of ten is still under way, none is
    // restored and all are looked at again 250 ms later.
    for (const auto& [key, entry] : shared.pendingRestores) {
        if (auto motion = entry.motion.lock(); motion && motion->moving()) {
            scheduleRestorePass();
            return;
        }
    }
    // Taken out first: setSpring() below touches the other table only.
    auto pending = std::move(shared.pendingRestores);
    shared.pendingRestores.clear();
    for (auto& [key, entry] : pending) {
        auto motion = entry.motion.lock();
        if (!motion || motion.get() != key)
            continue;
        // A motion given another spring since it was stamped keeps that one; only the stamped
        // spring gives way to the default.
        if (MarkupAnimationTempo::currentSpring(*motion) == entry.spring)
            MarkupAnimationTempo::setSpring(*motion, MarkupAnimationTempo::defaultSpring());
        // A motion moving by now stays queued for the next pass; emplace() leaves alone an entry
        // stamped for it in the meantime.
        if (motion->moving())
            shared.pendingRestores.emplace(key, std::move(entry));
    }
    if (!shared.pendingRestores.empty())
        scheduleRestorePass();
}

void scheduleRestorePass()
{
    auto& shared = state();
    shared.restoreScheduled = true;
    platform::dispatch::Queue::main()->after(kRestoreDelay, [generation = shared.generation] {
        if (generation == state().generation)
            restorePass();
    });
}

bool hasFlexLayout(const View& view)
{
    // Every markup view has a layout node (made on first use); other views take no part in flex layout.
    return dynamic_cast<const QXView*>(&view) != nullptr;
}

} // namespace

QXSpring MarkupAnimationTempo::defaultSpring()
{
    static const QXSpring spring = QXSpringMake(0.25, 0.9);
    return spring;
}

bool MarkupAnimationTempo::shiftAloneHeld()
{
    // Bits outside the mask are ignored, while a second bit inside it spoils the match: 0x20000
    // with 0x40000 gives 0x60000, which is not Shift alone.
    return (platform::appkit::Event::modifierFlagsNow() & kCombinationModifiers) == kShiftModifier;
}

QXSpring MarkupAnimationTempo::modifierSpring()
{
    // Without Shift alone this has the default's own values, so setSpring() clears the motion's
    // entry instead of recording one.
    return QXSpringMake(shiftAloneHeld() ? 1.0 : 0.25, 0.9);
}

void MarkupAnimationTempo::setSpring(QXMotion& motion, const QXSpring& spring)
{
    motion.setSpring(spring, QXMotion::kFrameChannels);
    auto& table = state().stampedSprings;
    // The table holds only departures from the default, since currentSpring() reads a missing
    // entry as the default.
    if (spring == defaultSpring()) {
        table.erase(&motion);
        return;
    }
    table.insert_or_assign(&motion, Entry{motion.weak_from_this(), spring});
    if (table.size() >= state().sweepAtSize) {
        std::erase_if(table, [](const auto& item) { return item.second.motion.expired(); });
        // If 40 entries survive, the next sweep waits for 80; if 10 survive, 20 is raised to 64.
        // Sweeps so stay rare however large the table grows.
        state().sweepAtSize = std::max<size_t>(64, 2 * table.size());
    }
}

void MarkupAnimationTempo::stampSpring(QXMotion& motion, const QXSpring& spring)
{
    auto& shared = state();
    // Stamping again overwrites the entry, so the pass compares with the latest spring, and one
    // scheduled pass serves all the motions queued.
    shared.pendingRestores.insert_or_assign(&motion, Entry{motion.weak_from_this(), spring});
    if (!shared.restoreScheduled)
        scheduleRestorePass();
}

QXSpring MarkupAnimationTempo::currentSpring(const QXMotion& motion)
{
    const Entry* entry = stampedEntry(motion);
    return entry ? entry->spring : defaultSpring();
}

bool MarkupAnimationTempo::hasStampedSpring(const QXMotion& motion)
{
    return stampedEntry(motion) != nullptr;
}

void MarkupAnimationTempo::applySpringToSubtreeOf(View& view, const QXSpring& spring)
{
    // Read once for the whole walk, so that every view is treated alike even if the key is let go
    // meanwhile.
    const bool stamp = shiftAloneHeld();
    vlForViewAndSubviews(view, [&](View& each) {
        if (!dynamic_cast<QXView*>(&each))
            return;
        auto* element = vlElement(each);
        if (!element)
            return;
        auto& motion = element->motion();
        setSpring(motion, spring);
        if (stamp)
            stampSpring(motion, spring);
    });
}

size_t MarkupAnimationTempo::stampedSpringCount()
{
    return state().stampedSprings.size();
}

size_t MarkupAnimationTempo::pendingRestoreCount()
{
    return state().pendingRestores.size();
}

bool MarkupAnimationTempo::restoreScheduled()
{
    return state().restoreScheduled;
}

void MarkupAnimationTempo::resetForTesting()
{
    auto& shared = state();
    shared.stampedSprings.clear();
    shared.pendingRestores.clear();
    shared.restoreScheduled = false;
    shared.sweepAtSize = 64;
    ++shared.generation;
}

void springForModifiers(QXWindow& window, bool animated)
{
    if (!animated)
        return;
    const QXSpring spring = MarkupAnimationTempo::modifierSpring();
    QXMotion* existing = window.motionIfExists();
    // Compared before setSpring() below, after which the two would be equal. A window whose motion
    // already has this spring skips the walk through its content.
    const bool contentNeedsSpring = !existing || MarkupAnimationTempo::currentSpring(*existing) != spring;
    auto& motion = window.motion();
    MarkupAnimationTempo::setSpring(motion, spring);
    if (MarkupAnimationTempo::shiftAloneHeld())
        MarkupAnimationTempo::stampSpring(motion, spring);
    if (contentNeedsSpring)
        if (const auto& content = window.contentView())
            MarkupAnimationTempo::applySpringToSubtreeOf(*content, spring);
}

void animateNextLayout(View& view, const std::optional<QXSpring>& given)
{
    if (auto outermost = outermostMarkupFlexHost(view);
        outermost && outermost->synchronizeLayoutToBoundaryWhileMoving() && !dynamic_cast<QXMarkupDisclosureView*>(&view))
        return;
    const QXSpring spring = given ? *given : MarkupAnimationTempo::modifierSpring();
    auto parent = view.superview();
    if (!parent || !hasFlexLayout(*parent))
        return;
    std::shared_ptr<View> end = parent;
    for (;;) {
        // The cast holds because the first parent passed hasFlexLayout() and each later one was
        // reached through a successful cast to QXView.
        auto& current = static_cast<QXView&>(*parent);
        current.vlFlexLayout()->setAnimateNextLayout(true);
        auto above = parent->superview();
        auto* aboveView = above ? dynamic_cast<QXView*>(above.get()) : nullptr;
        // A driver that is not a host ends the climb and is asked to lay out itself. For a view
        // inside A, inside B, inside driver D, A and B are marked, D is queued and B's subtree
        // gets the spring.
        if (aboveView && aboveView->vlIsFlexDriver() && !dynamic_cast<QXFlexHostView*>(aboveView)) {
            flexDriverSetNeedsLayoutSlot()(*aboveView);
            end = parent;
            break;
        }
        if (aboveView) {
            parent = above;
            continue;
        }
        // No markup view lies above, so the topmost one reached bounds the spring.
        end = parent;
        if (auto* host = dynamic_cast<QXFlexHostView*>(parent.get()))
            host->animateNextBoundaryChange();
        break;
    }
    MarkupAnimationTempo::applySpringToSubtreeOf(*end, spring);
}

platform::runtime::HookSlot<void(QXView&)>& flexDriverSetNeedsLayoutSlot()
{
    static auto* slot = new platform::runtime::HookSlot<void(QXView&)>("setNeedsLayout:", [](QXView& driver) {
        static const char kQueued = 0;
        // The marker folds repeated requests into one layout: three calls before the queued block
        // runs lead to a single pass.
        if (driver.associatedObject(&kQueued))
            return;
        driver.setAssociatedObject(&kQueued, std::make_shared<bool>(true));
        platform::dispatch::Queue::main()->async([weak = std::weak_ptr<View>(driver.shared_from_this())] {
            auto held = weak.lock();
            auto* later = held ? dynamic_cast<QXView*>(held.get()) : nullptr;
            if (!later)
                return;
            // Cleared before the layout, so that a request made during vlLayoutFlexNow() queues
            // another pass instead of being swallowed.
            later->setAssociatedObject(&kQueued, nullptr);
            later->vlLayoutFlexNow();
        });
    });
    return *slot;
}
