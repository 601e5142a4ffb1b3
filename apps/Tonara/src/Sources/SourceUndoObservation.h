// The undo observation of a source: the bridge that records its edits as undo steps.
#pragma once

#include <set>
#include <string>

#include "UndoBridge.h"
#include "platform/Combine/AnyCancellable.h"

class TNModelSource;

// The bridge keeps the baseline against which the next commit is compared.
// Main thread.
class SourceUndoBridge : public UndoBridge {
public:
    void resetBaseline() override
    {
        hasBaseline = true;
        ++baselineResets;
    }
    // Takes the current value of one key as its baseline, so that its change is no undoable step.
    void captureBaseline(const std::string& key)
    {
        if (hasBaseline)
            capturedKeys.insert(key);
    }

    bool hasBaseline = false;
    int baselineResets = 0;
    std::set<std::string> capturedKeys;
};

// Attaches a SourceUndoBridge to the source once, and answers the subscription to keep.
platform::combine::AnyCancellable installUndoObservation(TNModelSource& source);
