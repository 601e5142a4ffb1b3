// What a preset group's manager presentation asks of the effect it shows for, and the manager's model.
#pragma once

// Every effect of a kind shares its group, so the group records for which
// effect its preset manager is shown (TNPresetGroup::presentPresetManager).
// The effect model implements the owner: when another effect's request
// takes the manager over, its row face's "preset manager presented" is set
// false and its change handling runs, which closes its manager.
// Main thread.
//
//     group->presentPresetManager(effect, [row] { row->presetManagerPresented = true; });

#include <functional>
#include <memory>

class TNPresetGroup;

class TNPresetManagerOwner {
public:
    virtual ~TNPresetManagerOwner() = default;
    // The manager shown for this effect closes because another request took it over.
    virtual void presetManagerTakenOver() = 0;
};

// The manager's model, built over the group (apps/Tonara/src/MainModel).
class TNQXPresetManagerModel;
