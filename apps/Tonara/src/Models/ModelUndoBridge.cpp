/*
 * Turns a model's changes into undo steps by comparing snapshots of its record with a kept
 * baseline. startUndoTracking() attaches an observer whose change callback arms a delayed capture
 * and whose commit callback flushes it; both routes reach runUndo() and then capture(), which
 * registers a step and moves the baseline on. Replaying a step goes through applyUndo(), which
 * registers the opposite step before it touches the model. Two statics are shared by the bridges:
 * the registry of pending captures, which lets one manager's captures be flushed together, and the
 * name waiting for the next step.
 */
#include "ModelUndoBridge.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "ApproximatelyEquatable.h"
#include "platform/AppKit/Event.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/Undo/UndoManager.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::PropertyList;
using platform::foundation::PropertyListFormat;
using platform::foundation::Value;
using platform::undo::UndoManager;

namespace {

constexpr auto kCaptureDelay = std::chrono::milliseconds(200);
constexpr auto kActionNameLifetime = std::chrono::seconds(1);
// Retries count from 0 and the test is inclusive, so runs 0 to 9 may each wait again; run 10,
// about 2.2 s after the change, captures even while the glide goes on.
constexpr int kMaxGlidingRetries = 9;

// Main thread, as every bridge.
std::vector<std::weak_ptr<ModelUndoBridge>>& pendingRegistry()
{
    // Allocated and never freed, so a bridge destroyed during process exit can still prune the
    // registry from its destructor.
    static auto* registry = new std::vector<std::weak_ptr<ModelUndoBridge>>();
    return *registry;
}

std::optional<std::string>& nextName()
{
    static auto* name = new std::optional<std::string>();
    return *name;
}

bool isReplaying(const UndoManager* manager)
{
    return manager && (manager->isUndoing() || manager->isRedoing());
}

bool isMouseButtonDown()
{
    return platform::appkit::Event::pressedMouseButtons() != 0;
}

// What approximate equality has a rule of its own for; dates, null and objects have none.
bool isApproximatelyComparable(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Boolean:
    case Value::Kind::Number:
    case Value::Kind::String:
    case Value::Kind::Data:
    case Value::Kind::Array:
    case Value::Kind::Dictionary:
        return true;
    default:
        return false;
    }
}

// Built from the keys of the new state, so a key that only the old one has drops out. Entries
// equal to the old ones come back as the old Values, which keeps memory small when one key of a
// large record changes.
Dictionary shareUnchangedEntries(const Dictionary& state, const Dictionary& old)
{
    if (state == old)
        return old;
    Dictionary shared;
    for (const auto& entry : state)
        shared.set(entry.key, ModelUndoBridge::shareUnchanged(entry.value, old.find(entry.key)));
    return shared;
}

// Hears one model for its bridge until cancelled; the model holds it weakly and the cancellable owns it.
class UndoQXModelObserver final : public QXModelObserver {
public:
    UndoQXModelObserver(std::function<void()> onChange, std::function<void()> onCommit)
        : m_onChange(std::move(onChange)), m_onCommit(std::move(onCommit))
    {
    }
    void modelDidChange(QXModelBase&) override
    {
        if (!m_cancelled)
            m_onChange();
    }
    void modelDidCommit(QXModelBase&) override
    {
        if (!m_cancelled)
            m_onCommit();
    }
    void cancel() { m_cancelled = true; }

private:
    std::function<void()> m_onChange;
    std::function<void()> m_onCommit;
    // The model may still list the observer after cancellation, so the flag, not removal from the
    // model, is what silences it.
    bool m_cancelled = false;
};

} // namespace

// The first capture is scheduled here and not in the constructor because it needs
// weak_from_this(), which is empty until make_shared has returned.
std::shared_ptr<ModelUndoBridge> ModelUndoBridge::create(QXModelBase& base, StorableModel& storable, UndoableModel& undoable)
{
    auto bridge = std::make_shared<ModelUndoBridge>(PassKey(), base, storable, undoable);
    bridge->scheduleCapture(0);
    return bridge;
}

ModelUndoBridge::ModelUndoBridge(PassKey, QXModelBase& base, StorableModel& storable, UndoableModel& undoable)
    : m_model{&base, &storable, &undoable}
{
}

ModelUndoBridge::~ModelUndoBridge()
{
    if (m_pendingCapture)
        m_pendingCapture->cancel();
    // The bridge's own weak entry has already expired by the time its destructor runs, so pruning
    // the expired entries removes it too.
    std::erase_if(pendingRegistry(), [](const auto& weak) { return weak.expired(); });
}

bool ModelUndoBridge::isModelAlive() const
{
    return model().has_value();
}

// Answers the model's pointers only while they may be followed. Callers ask again at each entry
// and do not keep the answer, as delayed captures and undo steps can run after the model is gone.
std::optional<ModelUndoBridge::Model> ModelUndoBridge::model() const
{
    static const std::weak_ptr<QXModelBase> none;
    // Ownership order tells a weak pointer that was never set from one that has expired: expired()
    // is true for both, but only the never-set one is equivalent to an empty pointer.
    const bool resolved = m_modelLifetime.owner_before(none) || none.owner_before(m_modelLifetime);
    if (resolved)
        return m_modelLifetime.expired() ? std::nullopt : std::optional<Model>(m_model);
    // Not yet seen owned: the model is alive, since it holds this bridge. Once it
    // is owned, its lifetime is what tells.
    m_modelLifetime = m_model.base->weak_from_this();
    if (m_modelLifetime.owner_before(none) || none.owner_before(m_modelLifetime))
        return m_modelLifetime.expired() ? std::nullopt : std::optional<Model>(m_model);
    return m_model;
}

Dictionary ModelUndoBridge::snapshot(const Model& model) const
{
    return model.storable->plist({StorageContext::undo()});
}

void ModelUndoBridge::setBaseline(const Dictionary& state)
{
    m_lastUndoState = shareUnchangedEntries(state, m_lastUndoState);
}

void ModelUndoBridge::setPendingCapture(std::shared_ptr<platform::dispatch::WorkItem> item)
{
    m_pendingCapture = std::move(item);
    auto& registry = pendingRegistry();
    // Dropping this bridge's entry along with the dead ones before adding it again keeps at most
    // one entry per bridge, however often a burst of changes reschedules.
    std::erase_if(registry, [this](const auto& weak) {
        std::shared_ptr<ModelUndoBridge> bridge = weak.lock();
        return !bridge || bridge.get() == this;
    });
    if (m_pendingCapture)
        registry.push_back(weak_from_this());
}

void ModelUndoBridge::cancelPendingCapture()
{
    if (m_pendingCapture)
        m_pendingCapture->cancel();
    setPendingCapture(nullptr);
}

void ModelUndoBridge::scheduleCapture(int retries)
{
    // The previous item is cancelled before the new one is queued, so the delay restarts with each
    // change: changes at 0, 100 and 250 ms give one capture at about 450 ms.
    if (m_pendingCapture)
        m_pendingCapture->cancel();
    std::weak_ptr<ModelUndoBridge> weak = weak_from_this();
    auto item = platform::dispatch::WorkItem::create([weak, retries] {
        if (std::shared_ptr<ModelUndoBridge> bridge = weak.lock())
            bridge->runScheduledCapture(retries);
    });
    setPendingCapture(item);
    platform::dispatch::Queue::main()->after(kCaptureDelay, item);
}

void ModelUndoBridge::runScheduledCapture(int retries)
{
    if (!isModelAlive())
        return;
    if (isMouseButtonDown()) {
        // Starting again from 0 means that time spent dragging does not use up the retries meant
        // for a glide.
        scheduleCapture(0);
        return;
    }
    if (retries <= kMaxGlidingRetries && glidingProbe() && glidingProbe()()) {
        scheduleCapture(retries + 1);
        return;
    }
    // Cleared before capturing, so the bridge no longer counts as pending and a change made during
    // the capture can schedule a new one that stays.
    setPendingCapture(nullptr);
    runUndo();
}

void ModelUndoBridge::runUndo()
{
    std::optional<Model> live = model();
    if (UndoManager* manager = live ? live->undoable->undoManager() : nullptr)
        capture(*manager, nullptr, nullptr);
}

void ModelUndoBridge::flushPendingCapture()
{
    if (isMouseButtonDown()) {
        scheduleCapture(0);
        return;
    }
    // The pending item goes first; otherwise it would fire later and compare the record a second
    // time.
    cancelPendingCapture();
    runUndo();
}

void ModelUndoBridge::captureInGroup(UndoManager& manager, bool& groupOpened, UndoManager& groupManager)
{
    capture(manager, &groupOpened, &groupManager);
}

// Both pointers are null for a lone capture and both set for a grouped one. Several grouped
// captures can pass the same flag, so the group opens once, at the first that has a step to
// register; captures without a change leave it closed.
void ModelUndoBridge::capture(UndoManager& manager, bool* groupOpened, UndoManager* groupManager)
{
    std::optional<Model> live = model();
    if (!live)
        return;
    const Dictionary current = snapshot(*live);
    if (!m_hasBaseline) {
        std::optional<Value> copy = propertyListCopy(Value(current));
        m_lastUndoState = copy && copy->dictionary() ? *copy->dictionary() : Dictionary();
        m_hasBaseline = true;
        return;
    }
    const std::optional<Value> copy = propertyListCopy(Value(current));
    const Dictionary* copied = copy ? copy->dictionary() : nullptr;
    const bool replaying = isReplaying(&manager);
    if (!replaying) {
        // The exact test runs on the copy because the baseline went through a property list as
        // well. It also settles unchanged records holding values, such as dates, that approximate
        // equality has no rule for.
        if (copied && *copied == m_lastUndoState)
            return;
        // The baseline stays as it was, so small drifts add up against it until together they are
        // large enough for a step.
        if (approximatelyEqual(current, m_lastUndoState))
            return;
    }
    // Collects old values for the changed keys only. With baseline {name: A, gain: 1} and record
    // {name: B, gain: 1}, restore becomes {name: A}, and undoing leaves gain untouched.
    Dictionary restore;
    for (const auto& entry : current) {
        const Value* old = m_lastUndoState.find(entry.key);
        if (old && isApproximatelyComparable(*old) && isApproximatelyComparable(entry.value)) {
            if (!approximatelyEqual(*old, entry.value))
                restore.set(entry.key, *old);
        } else if (const Value* now = copied ? copied->find(entry.key) : nullptr) {
            // Nothing to go back to: the step keeps the key as it is now.
            restore.set(entry.key, *now);
        }
    }
    if (groupOpened && !*groupOpened) {
        groupManager->beginUndoGrouping();
        *groupOpened = true;
    }
    registerStep(manager, std::move(restore));
    // A name set in advance goes to the first step registered by whichever bridge gets there, and
    // is used up by it.
    if (std::optional<std::string>& name = nextName()) {
        manager.setActionName(*name);
        name.reset();
    } else if (!replaying) {
        // Asked before setBaseline() below, while m_lastUndoState still holds the state before the
        // edit.
        if (std::optional<std::string> own = live->undoable->undoActionName(m_lastUndoState, current))
            manager.setActionName(*own);
    }
    setBaseline(copied ? *copied : current);
}

void ModelUndoBridge::registerStep(UndoManager& manager, Dictionary restore)
{
    std::weak_ptr<ModelUndoBridge> weak = weak_from_this();
    // The manager runs its own steps, so it is alive whenever this one runs.
    UndoManager* owner = &manager;
    manager.registerUndo(this, [weak, owner, restore = std::move(restore)] {
        if (std::shared_ptr<ModelUndoBridge> bridge = weak.lock())
            bridge->applyUndo(restore, *owner);
    });
}

void ModelUndoBridge::applyUndo(const Dictionary& restore, UndoManager& manager)
{
    std::optional<Model> live = model();
    if (!live)
        return;
    // The inverse is read from the baseline before decoding and before the baseline moves. With
    // restore {name: A} and baseline {name: B} it is {name: B}, which the manager files for the
    // opposite direction.
    if (isReplaying(&manager)) {
        Dictionary inverse;
        for (const auto& entry : restore) {
            if (const Value* baseline = m_lastUndoState.find(entry.key))
                inverse.set(entry.key, *baseline);
        }
        registerStep(manager, std::move(inverse));
    }
    (void)live->storable->decode(restore, {LoadContext::undoRedo()});
    // The new baseline is the record after decoding with the restored entries laid over it. A
    // capture scheduled by the decoding then compares with the restored state and not with the one
    // just undone.
    Dictionary merged = snapshot(*live);
    for (const auto& entry : restore)
        merged.set(entry.key, entry.value);
    std::optional<Value> copy = propertyListCopy(Value(merged));
    setBaseline(copy && copy->dictionary() ? *copy->dictionary() : merged);
}

void ModelUndoBridge::resetBaseline()
{
    cancelPendingCapture();
    Dictionary state;
    if (std::optional<Model> live = model()) {
        std::optional<Value> copy = propertyListCopy(Value(snapshot(*live)));
        if (copy && copy->dictionary())
            state = *copy->dictionary();
    }
    setBaseline(state);
    m_hasBaseline = true;
}

void ModelUndoBridge::refreshBaselineWithKey(const Value& key)
{
    std::optional<Model> live = model();
    if (!m_hasBaseline || !live)
        return;
    const Dictionary current = snapshot(*live);
    const Value* value = current.find(key);
    std::optional<Value> copy = value ? propertyListCopy(*value) : std::nullopt;
    // The other keys keep their old baseline, so unsaved differences in them still make a step at
    // the next capture.
    if (copy)
        m_lastUndoState.set(key, shareUnchanged(*copy, m_lastUndoState.find(key)));
    else
        m_lastUndoState.remove(key);
}

void ModelUndoBridge::setNextActionName(std::string name)
{
    nextName() = name;
    platform::dispatch::Queue::main()->after(kActionNameLifetime, [name = std::move(name)] {
        // A timer clears only the name it was started for: if another name has replaced it within
        // the second, that one stays.
        if (nextName() == name)
            nextName().reset();
    });
}

const std::optional<std::string>& ModelUndoBridge::nextActionName()
{
    return nextName();
}

void ModelUndoBridge::flushPendingCapturesFor(UndoManager& manager)
{
    if (isReplaying(&manager))
        return;
    // Strong references are gathered first because flushing edits the registry, which would
    // invalidate a loop running over it; they also keep each bridge alive through its flush.
    std::vector<std::shared_ptr<ModelUndoBridge>> bridges;
    for (const auto& weak : pendingRegistry()) {
        if (std::shared_ptr<ModelUndoBridge> bridge = weak.lock())
            bridges.push_back(std::move(bridge));
    }
    for (const auto& bridge : bridges) {
        std::optional<Model> live = bridge->model();
        if (live && live->undoable->undoManager() == &manager)
            bridge->flushPendingCapture();
    }
}

void ModelUndoBridge::captureNow(QXModelBase& base, StorableModel& storable, UndoableModel& undoable)
{
    auto bridge = std::dynamic_pointer_cast<ModelUndoBridge>(undoable.undoBridge());
    if (!bridge) {
        bridge = create(base, storable, undoable);
        undoable.setUndoBridge(bridge);
    }
    // On a bridge just made this only sets the baseline, as there is nothing earlier to compare
    // with.
    bridge->runUndo();
}

std::optional<Value> ModelUndoBridge::propertyListCopy(const Value& value)
{
    platform::Result<platform::foundation::Data> data = PropertyList::write(value, PropertyListFormat::Binary);
    if (!data)
        return std::nullopt;
    platform::Result<Value> parsed = PropertyList::read(*data);
    if (!parsed)
        return std::nullopt;
    return std::move(*parsed);
}

Value ModelUndoBridge::shareUnchanged(const Value& newValue, const Value* oldValue)
{
    if (!oldValue)
        return newValue;
    if (const Dictionary* fresh = newValue.dictionary()) {
        if (const Dictionary* old = oldValue->dictionary()) {
            if (*fresh == *old)
                return *oldValue;
            return Value(shareUnchangedEntries(*fresh, *old));
        }
    }
    if (const Array* fresh = newValue.array()) {
        if (const Array* old = oldValue->array()) {
            if (*fresh == *old)
                return *oldValue;
            std::vector<Value> shared;
            shared.reserve(fresh->size());
            for (size_t index = 0; index < fresh->size(); ++index) {
                const Value& element = (*fresh)[index];
                // Null when the old array is shorter than this slot, in which case only the search
                // below can find something to reuse.
                const Value* sameSlot = old->at(index);
                if (sameSlot && *sameSlot == element) {
                    shared.push_back(*sameSlot);
                    continue;
                }
                // Looks for an element that moved: from old [a, b, c] to new [b, c], both slots
                // differ but both elements are found and reused. An edited element is found
                // nowhere, so it is merged with the old one in its slot to share its inner parts.
                auto found = std::find(old->begin(), old->end(), element);
                shared.push_back(found != old->end() ? *found : shareUnchanged(element, sameSlot));
            }
            return Value(Array(std::move(shared)));
        }
    }
    return newValue.isIdenticalTo(*oldValue) ? *oldValue : newValue;
}

std::function<bool()>& ModelUndoBridge::glidingProbe()
{
    static auto* probe = new std::function<bool()>();
    return *probe;
}

platform::combine::AnyCancellable startUndoTracking(QXModelBase& base, StorableModel& storable, UndoableModel& undoable)
{
    auto bridge = std::dynamic_pointer_cast<ModelUndoBridge>(undoable.undoBridge());
    // Tests for a bridge of any kind, not for the cast's result. One of another kind is left in
    // place; the weak pointer below is then empty and both callbacks do nothing.
    if (!undoable.undoBridge()) {
        bridge = ModelUndoBridge::create(base, storable, undoable);
        undoable.setUndoBridge(bridge);
    }
    std::weak_ptr<ModelUndoBridge> weak = bridge;
    auto observer = std::make_shared<UndoQXModelObserver>(
        [weak] {
            std::shared_ptr<ModelUndoBridge> live = weak.lock();
            if (live && live->isModelAlive())
                live->scheduleCapture(0);
        },
        [weak] {
            std::shared_ptr<ModelUndoBridge> live = weak.lock();
            if (live && live->isModelAlive())
                live->flushPendingCapture();
        });
    base.addChangeObserver(*observer);
    base.addCommitObserver(*observer);
    // The model holds its observers weakly: the observer lives as long as this answer.
    return platform::combine::AnyCancellable([observer] { observer->cancel(); });
}

void resetUndoBaseline(UndoableModel& model)
{
    if (std::shared_ptr<UndoBridge> bridge = model.undoBridge())
        bridge->resetBaseline();
}
