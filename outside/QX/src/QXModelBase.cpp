// QXModelBase: change and commit delivery, identity, scope and the coalesced performs.
#include "QXModelBase.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/UUID.h"

#include "QXChangeDriver.h"
#include "QXModelBatch.h"
#include "QXScope.h"
#include "QXSelection.h"

using platform::dispatch::durationFromSeconds;
using platform::observation::AnyValue;

namespace {

// Delivers a model's changes and commits to its observers, at once or later through the change
// driver. A post passes the installed hook, if there is one, then the base post, which either
// leaves the notice with the driver while a batch is held or calls notify(). Changes stay with the
// model's own observers, while commits also climb the super-models. Scope, selection and expansion
// are found by the same climb and looked up by uid. Posts must come from the main thread; the
// hooks have their own mutex because they may be installed from another.
struct PostHooks {
    std::mutex mutex;
    QXModelBase::PostHook changed;    // Guarded by mutex.
    QXModelBase::PostHook committed;  // Guarded by mutex.
};

PostHooks& postHooks()
{
    // Never deleted, so a post made while the process exits still finds a live mutex.
    static auto& hooks = *new PostHooks;
    return hooks;
}

// Answers a copy, so the hook runs with the mutex released and may itself post or install without
// deadlock.
QXModelBase::PostHook hookFor(QXModelBase::Post post)
{
    auto& hooks = postHooks();
    std::lock_guard lock(hooks.mutex);
    return post == QXModelBase::Post::Changed ? hooks.changed : hooks.committed;
}

} // namespace

QXModelBase::QXModelBase() : m_uid(makeUID())
{
    setRegisteringClass("QXModelBase");
    registerKey("uid", [this] { return AnyValue(m_uid); },
        [this](const AnyValue& value) {
            const auto* text = value.get<std::string>();
            // A value that is not text is refused and the uid stays.
            if (!text)
                return false;
            adoptUID(*text);
            return true;
        }, false);
}

QXModelBase::~QXModelBase()
{
    if (m_ownScope)
        m_ownScope->rootWillGo();
    // The pending items hold a bare `this`, so none may run after this point.
    for (auto& [selector, item] : m_coalesced)
        item->cancel();
}

std::string QXModelBase::makeUID()
{
    return platform::foundation::UUID::random().uuidString();
}

void QXModelBase::adoptUID(std::string uid)
{
    // Adopting the same uid announces nothing.
    if (uid == m_uid)
        return;
    willChangeValueForKey("uid");
    m_uid = std::move(uid);
    didChangeValueForKey("uid");
}

std::shared_ptr<QXModelBase> QXModelBase::rootModel()
{
    std::shared_ptr<QXModelBase> model = weak_from_this().lock();
    // Fails in a constructor too, where no shared pointer owns the model yet.
    platform::check(model != nullptr, "the root asked of a model no shared pointer owns");
    // Bounded by the height of the tree; a cycle is refused when it is made.
    while (auto above = model->superModel())
        model = std::move(above);
    return model;
}

void QXModelBase::modelChanged()
{
    postModelChanged();
}

void QXModelBase::commitModel()
{
    postModelCommitted();
}

bool QXModelBase::installPostHook(Post post, PostHook hook)
{
    auto& hooks = postHooks();
    std::lock_guard lock(hooks.mutex);
    auto& slot = post == Post::Changed ? hooks.changed : hooks.committed;
    // An empty hook is refused as well, so it cannot use up the slot.
    if (slot || !hook)
        return false;
    slot = std::move(hook);
    return true;
}

void QXModelBase::postModelChanged()
{
    // The hook decides whether and when the original runs; if it never calls it, no observer hears
    // the change. The original holds a bare `this` and must not be kept beyond the model's life.
    if (auto hook = hookFor(Post::Changed))
        hook(*this, [this] { basePostModelChanged(); });
    else
        basePostModelChanged();
}

void QXModelBase::postModelCommitted()
{
    if (auto hook = hookFor(Post::Committed))
        hook(*this, [this] { basePostModelCommitted(); });
    else
        basePostModelCommitted();
}

void QXModelBase::basePostModelChanged()
{
    platform::check(platform::dispatch::isMainThread(), "a model change posted off the main thread");
    // The driver is asked only during a batch, and if it declines the notice, the change is
    // delivered at once even then.
    if (QXModelBatch::isHeld() && QXChangeDriver::driver()->hold(*this, QXChangeDriver::Notice::Change)) {
        QXModelBatch::markDeliveryPending();
        return;
    }
    deliverChange();
}

void QXModelBase::basePostModelCommitted()
{
    platform::check(platform::dispatch::isMainThread(), "a model commit posted off the main thread");
    // Held under its own notice kind, apart from a change of the same model.
    if (QXModelBatch::isHeld() && QXChangeDriver::driver()->hold(*this, QXChangeDriver::Notice::Commit)) {
        QXModelBatch::markDeliveryPending();
        return;
    }
    deliverCommit();
}

void QXModelBase::deliverChange()
{
    notify(*this, Kind::Change);
}

// With C below B below A, a commit of C reaches the observers of C, then B, then A, and each is
// passed C, the model that was committed. The next model above is looked up only after the current
// one's observers have run, so a move they make alters the rest of the route.
void QXModelBase::deliverCommit()
{
    // Observers may drop the tree while they hear of it: hold every model on the way.
    std::vector<std::shared_ptr<QXModelBase>> chain;
    if (auto self = weak_from_this().lock())
        chain.push_back(std::move(self));
    notify(*this, Kind::Commit);
    for (auto above = superModel(); above; above = above->superModel()) {
        chain.push_back(above);
        above->notify(*this, Kind::Commit);
    }
}

void QXModelBase::scrollToVisible()
{
    // Goes to the change observers; those registered for commits only do not hear it.
    notify(*this, Kind::Show);
}

void QXModelBase::notify(QXModelBase& model, Kind kind)
{
    // Observers may add or remove entries while they are called, which would break a walk over
    // m_observers itself. One added during the delivery is not in the copy and waits for the next.
    std::vector<ObserverEntry> snapshot;
    for (const auto& entry : m_observers)
        if (kind == Kind::Commit ? entry.commit : entry.change)
            snapshot.push_back(entry);
    for (const auto& entry : snapshot) {
        // Kept locked through the call, so the lifetime cannot expire in the middle of it.
        auto alive = entry.lifetime.lock();
        if (!alive)
            continue;
        // Removed (or removed and added again for the other kind) during this delivery.
        bool stillRegistered = std::any_of(m_observers.begin(), m_observers.end(), [&](const ObserverEntry& e) {
            return e.observer == entry.observer && (kind == Kind::Commit ? e.commit : e.change);
        });
        if (!stillRegistered)
            continue;
        if (kind == Kind::Change)
            entry.observer->modelDidChange(model);
        else if (kind == Kind::Commit)
            entry.observer->modelDidCommit(model);
        else
            entry.observer->modelWantsToBeShown(model);
    }
    // Dead entries are dropped only here, after the loop, since the callbacks may have ended more
    // lifetimes.
    std::erase_if(m_observers, [](const ObserverEntry& e) { return e.lifetime.expired(); });
}

void QXModelBase::addObserver(QXModelObserver& observer, Kind kind)
{
    // Dead entries go first: a new observer at a dead one's address would otherwise match the old
    // entry and inherit its expired lifetime.
    std::erase_if(m_observers, [](const ObserverEntry& e) { return e.lifetime.expired(); });
    // One entry per observer, with a flag for each kind, so adding the other kind only sets a
    // flag.
    auto found = std::find_if(m_observers.begin(), m_observers.end(),
        [&](const ObserverEntry& e) { return e.observer == &observer; });
    if (found == m_observers.end())
        found = m_observers.insert(m_observers.end(), ObserverEntry{&observer, observer.observerLifetime()});
    (kind == Kind::Change ? found->change : found->commit) = true;
}

void QXModelBase::addChangeObserver(QXModelObserver& observer)
{
    addObserver(observer, Kind::Change);
}

void QXModelBase::addCommitObserver(QXModelObserver& observer)
{
    addObserver(observer, Kind::Commit);
}

void QXModelBase::removeObserver(QXModelObserver& observer)
{
    std::erase_if(m_observers, [&](const ObserverEntry& e) { return e.observer == &observer || e.lifetime.expired(); });
}

bool QXModelBase::hasChangeObserver(const QXModelObserver& observer) const
{
    // An expired entry counts as absent even before it is cleared out.
    return std::any_of(m_observers.begin(), m_observers.end(),
        [&](const ObserverEntry& e) { return e.observer == &observer && e.change && !e.lifetime.expired(); });
}

bool QXModelBase::hasCommitObserver(const QXModelObserver& observer) const
{
    return std::any_of(m_observers.begin(), m_observers.end(),
        [&](const ObserverEntry& e) { return e.observer == &observer && e.commit && !e.lifetime.expired(); });
}

std::shared_ptr<QXScope> QXModelBase::scope() const
{
    // A model's own scope hides those above it, so nested scopes keep separate selections.
    if (m_ownScope)
        return m_ownScope;
    for (auto above = superModel(); above; above = above->superModel())
        if (above->m_ownScope)
            return above->m_ownScope;
    return nullptr;
}

std::shared_ptr<QXSelection> QXModelBase::selection() const
{
    auto found = scope();
    return found ? found->selection() : nullptr;
}

bool QXModelBase::isSelected() const
{
    auto found = selection();
    // A model with an empty uid never counts as selected.
    return found && !m_uid.empty() && found->isSelectedUID(m_uid);
}

bool QXModelBase::expanded() const
{
    auto found = scope();
    return found && found->isExpanded(m_uid);
}

void QXModelBase::setExpanded(bool expanded)
{
    // Without a scope the call is dropped and nothing is remembered.
    if (auto found = scope())
        found->setExpanded(m_uid, expanded);
}

// The first call's delay and action win. Asked at 0 s with a delay of 0.5 and again at 0.3 s with
// 0.1, it runs once, at about 0.5 s, with the first action.
void QXModelBase::coalescePerformSelector(const std::string& selector, double delay, std::function<void()> action)
{
    if (auto pending = m_coalesced.find(selector); pending != m_coalesced.end() && !pending->second->isCancelled())
        return;
    // NaN, infinite and negative delays become 0; the action still goes through the main queue and
    // does not run inside this call.
    if (!std::isfinite(delay) || delay < 0)
        delay = 0;
    auto item = platform::dispatch::WorkItem::create(
        [weak = weak_from_this(), this, selector, action = std::move(action)] {
            // The model's end cancels this item, so `this` is alive here; a
            // shared owner is held too, in case the action lets the model go.
            auto self = weak.lock();
            // Erased before the action runs, so the action can schedule the same selector again.
            m_coalesced.erase(selector);
            action();
        });
    m_coalesced[selector] = item;
    platform::dispatch::Queue::main()->after(
        durationFromSeconds(delay), item);
}

void QXModelBase::cancelCoalescedPerform(const std::string& selector)
{
    if (auto pending = m_coalesced.find(selector); pending != m_coalesced.end()) {
        pending->second->cancel();
        // Forgotten as well as cancelled, so the next call for the selector starts a fresh delay.
        m_coalesced.erase(pending);
    }
}

void QXModelBase::runDisplayLoop()
{
    QXChangeDriver::driver()->deliver();
}
