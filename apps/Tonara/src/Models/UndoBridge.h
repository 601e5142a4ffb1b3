// UndoBridge and UndoableModel: what the record decoder asks of a model whose changes are undone through a bridge.
#pragma once

// The bridge itself (its baseline, captures and action names) belongs to the
// undo layer above the models; here only the hook the decoder calls after a
// successful decode, so that the decode is no undoable change.

#include <memory>
#include <optional>
#include <string>

#include "platform/Foundation/Dictionary.h"

namespace platform::undo {
class UndoManager;
}

class UndoBridge {
public:
    virtual ~UndoBridge() = default;
    // Takes the served model's current record, written for {undo}, as the baseline.
    virtual void resetBaseline() = 0;
};

class UndoableModel {
public:
    virtual ~UndoableModel() = default;

    virtual platform::undo::UndoManager* undoManager() const = 0;
    virtual void setUndoManager(platform::undo::UndoManager* manager) = 0;
    virtual std::shared_ptr<UndoBridge> undoBridge() const = 0;
    virtual void setUndoBridge(std::shared_ptr<UndoBridge> bridge) = 0;
    // The name of the undo step that turns the first record into the second; none by default.
    virtual std::optional<std::string> undoActionName(const platform::foundation::Dictionary& from,
        const platform::foundation::Dictionary& to) const
    {
        (void)from;
        (void)to;
        return std::nullopt;
    }
};
