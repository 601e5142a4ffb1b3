// ModelUndoBridge: undo and redo of a stored model's edits by snapshots of its record for {undo}, with no per-edit code.
#pragma once

// The contract:
// - A tracked model owns one bridge. The bridge keeps a baseline, a
//   property-list copy of the model's record; a capture compares a fresh
//   snapshot with it, registers one undo step that restores the changed
//   keys, and makes the snapshot the new baseline. The first capture only
//   sets the baseline.
// - A change schedules a capture 200 ms later (a burst is one step), a
//   commit captures at once, and while a mouse button is down the capture
//   waits (a whole drag is one step). While a markup animation glides, a
//   capture waits 200 ms more, at most ten times.
// - Values approximately equal to the baseline make no step. A key the
//   baseline lacks, or whose values are not approximately comparable,
//   enters the step with its current value, and a key removed since the
//   baseline is not restored: undoing such a step leaves that part alone.
// - Undo decodes the step into the model for {undoRedo} and registers the
//   inverse, so redo restores. Decoding errors are ignored.
// - The step's name is the one set with setNextActionName() (dropped after
//   1.0 s unused), else the model's undoActionName().
// - Consecutive baselines share every unchanged value (shareUnchanged):
//   dictionaries and arrays equal to their old selves are the old Values.
//   The top level is a Dictionary, which copies its entries (one Value,
//   a shared pointer, per key) rather than sharing them.
// Main thread only. The model holds its bridge; everything else holds it
// weakly (the delayed captures, the pending registry, the undo steps).
//
//     startUndoTracking(*source).store(m_cancellable);   // at the end of the initialiser
//     ModelUndoBridge::setNextActionName("Paste Effects");
//     ModelUndoBridge::flushPendingCapturesFor(sharedModelUndoManager());   // before undo()

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QXModelBase.h"
#include "StorableModel.h"
#include "UndoBridge.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Dispatch/WorkItem.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Value.h"

namespace platform::undo {
class UndoManager;
}

class ModelUndoBridge final : public UndoBridge, public std::enable_shared_from_this<ModelUndoBridge> {
    struct PassKey { };

public:
    // Schedules the first capture, which sets the baseline.
    template<typename Tracked>
    static std::shared_ptr<ModelUndoBridge> create(Tracked& model)
    {
        return create(model, model, model);
    }
    static std::shared_ptr<ModelUndoBridge> create(QXModelBase& base, StorableModel& storable, UndoableModel& undoable);
    ModelUndoBridge(PassKey, QXModelBase& base, StorableModel& storable, UndoableModel& undoable);
    ~ModelUndoBridge() override;
    ModelUndoBridge(const ModelUndoBridge&) = delete;
    ModelUndoBridge& operator=(const ModelUndoBridge&) = delete;

    // The model's current record as the baseline, with no step; a pending capture is dropped.
    void resetBaseline() override;
    // One key's current value as its baseline (removed when absent or no property-list value);
    // no step, and a pending capture stays.
    void refreshBaselineWithKey(const platform::foundation::Value& key);
    // Captures now into the model's undo manager, leaving a pending capture alone.
    void runUndo();
    // Captures now, unless a button is down: then the capture is scheduled again.
    void flushPendingCapture();
    void scheduleCapture(int retries);
    // Drops the pending capture, if any.
    void cancelPendingCapture();
    // The capture, registering into `manager`; before its step, `groupManager` gets
    // beginUndoGrouping() unless `groupOpened` is set, which it then sets. The caller
    // closes and names the group.
    void captureInGroup(platform::undo::UndoManager& manager, bool& groupOpened, platform::undo::UndoManager& groupManager);

    const platform::foundation::Dictionary& lastUndoState() const { return m_lastUndoState; }
    bool hasBaseline() const { return m_hasBaseline; }
    bool hasPendingCapture() const { return m_pendingCapture != nullptr; }
    bool isModelAlive() const;

    // The name of the next registered step, replacing an earlier one; dropped after 1.0 s unused.
    static void setNextActionName(std::string name);
    static const std::optional<std::string>& nextActionName();
    // Flushes every pending capture whose model uses `manager`; nothing while it undoes or redoes.
    static void flushPendingCapturesFor(platform::undo::UndoManager& manager);
    // Captures the model now into its undo manager, giving it a bridge first when it has none.
    template<typename Tracked>
    static void captureNow(Tracked& model)
    {
        captureNow(model, model, model);
    }
    static void captureNow(QXModelBase& base, StorableModel& storable, UndoableModel& undoable);

    // Through a binary property list and back; none for a value that is no property list.
    static std::optional<platform::foundation::Value> propertyListCopy(const platform::foundation::Value& value);
    // A value equal to `newValue` that reuses the equal parts of `oldValue`.
    static platform::foundation::Value shareUnchanged(const platform::foundation::Value& newValue,
        const platform::foundation::Value* oldValue);

    // Whether a markup animation glides now; false until the animation driver tells its gliding set.
    static std::function<bool()>& glidingProbe();

private:
    struct Model {
        QXModelBase* base;
        StorableModel* storable;
        UndoableModel* undoable;
    };
    std::optional<Model> model() const;
    platform::foundation::Dictionary snapshot(const Model& model) const;
    void setBaseline(const platform::foundation::Dictionary& state);
    void setPendingCapture(std::shared_ptr<platform::dispatch::WorkItem> item);
    void runScheduledCapture(int retries);
    void capture(platform::undo::UndoManager& manager, bool* groupOpened, platform::undo::UndoManager* groupManager);
    void registerStep(platform::undo::UndoManager& manager, platform::foundation::Dictionary restore);
    void applyUndo(const platform::foundation::Dictionary& restore, platform::undo::UndoManager& manager);

    Model m_model;
    // Set once the model is owned by a shared pointer; before that the model is alive
    // by ownership (it is being made, and holds this bridge).
    mutable std::weak_ptr<QXModelBase> m_modelLifetime;
    platform::foundation::Dictionary m_lastUndoState;
    bool m_hasBaseline = false;
    std::shared_ptr<platform::dispatch::WorkItem> m_pendingCapture;
};

// Gives the model a bridge when it has none and hears its changes and commits;
// the model keeps the answer for its lifetime.
platform::combine::AnyCancellable startUndoTracking(QXModelBase& base, StorableModel& storable, UndoableModel& undoable);
template<typename Tracked>
platform::combine::AnyCancellable startUndoTracking(Tracked& model)
{
    return startUndoTracking(model, model, model);
}

// The model's bridge's resetBaseline(), when it has one.
void resetUndoBaseline(UndoableModel& model);
