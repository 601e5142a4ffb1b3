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
//     auto manager = std::make_shared<TNQXPresetManagerModel>(group);
//     manager->finish();   // the names leave editing, onDismiss runs, once

#include <functional>
#include <memory>

class TNPresetGroup;

class TNPresetManagerOwner {
public:
    virtual ~TNPresetManagerOwner() = default;
    // The manager shown for this effect closes because another request took it over.
    virtual void presetManagerTakenOver() = 0;
};

class TNQXPresetManagerModel {
public:
    explicit TNQXPresetManagerModel(std::shared_ptr<TNPresetGroup> group) : m_group(std::move(group)) { }

    const std::shared_ptr<TNPresetGroup>& group() const { return m_group; }
    bool didFinish() const { return m_didFinish; }
    std::function<void()> onDismiss;

    // Once: every preset of the group leaves name editing, then onDismiss runs.
    void finish();

private:
    std::shared_ptr<TNPresetGroup> m_group;
    bool m_didFinish = false;
};
