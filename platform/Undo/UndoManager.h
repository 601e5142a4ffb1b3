// UndoManager: undo and redo of grouped actions, each group one step with a name.
#pragma once

// The contract:
// - An action is registered for a target (compared by identity) while a group
//   is open; closing the outermost group makes its actions one undo step.
//   Nested groups join the outermost one. An empty group makes no step.
// - With groupsByEvent() (the default), a registration while no group is open
//   opens one, and the main queue's next turn closes it: everything
//   registered in one pass of the main loop is one step.
// - undo() closes such an automatic group first, then runs the last step's
//   actions newest first, with isUndoing() true; what they register becomes
//   the redo step, under the undone step's name. redo() is the mirror, with
//   isRedoing(). A registration that is neither undoing nor redoing empties
//   the redo steps.
// - setLevelsOfUndo(n) keeps at most n steps on each side, dropping the
//   oldest; 0 keeps every step.
// - setActionName() names the step being built, or when none is, the last
//   undo step.
// - removeAllActionsWithTarget() drops a target's actions from every step
//   (and from the group being built); steps left empty are gone.
// Main thread only.
//
//     manager.beginUndoGrouping();
//     manager.registerUndo(&volume, [&, old] { setVolume(old); });
//     manager.setActionName("Change Volume");
//     manager.endUndoGrouping();
//     manager.undo();   // setVolume(old), with isUndoing()

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::undo {

class UndoManager {
public:
    using Action = std::function<void()>;

    UndoManager();
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    void registerUndo(const void* target, Action action);

    void beginUndoGrouping();
    // Stops the process when no group is open.
    void endUndoGrouping();
    int groupingLevel() const { return static_cast<int>(m_openDepth); }
    bool groupsByEvent() const { return m_groupsByEvent; }
    void setGroupsByEvent(bool groups) { m_groupsByEvent = groups; }

    // Registrations are ignored while disabled; calls nest.
    void disableUndoRegistration() { ++m_disabled; }
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return m_disabled == 0; }

    size_t levelsOfUndo() const { return m_levels; }
    void setLevelsOfUndo(size_t levels);

    bool canUndo() const;
    bool canRedo() const;
    // Nothing when there is no step. Stops the process inside a group the caller opened.
    void undo();
    void redo();
    bool isUndoing() const { return m_undoing; }
    bool isRedoing() const { return m_redoing; }

    void setActionName(std::string name);
    // The names of the steps undo() and redo() would take; empty when there is none or it has no name.
    std::string undoActionName() const;
    std::string redoActionName() const;

    void removeAllActions();
    void removeAllActionsWithTarget(const void* target);

private:
    struct Entry {
        const void* target;
        Action action;
    };
    struct Step {
        std::vector<Entry> entries;
        std::string name;
    };

    void closeAutomaticGroup();
    void closeGroup();
    void trim(std::deque<Step>& steps);
    void perform(std::deque<Step>& from, bool undoing);

    std::deque<Step> m_undoSteps;  // Oldest first.
    std::deque<Step> m_redoSteps;  // Oldest first.
    std::optional<Step> m_open;    // The step being built.
    size_t m_openDepth = 0;
    bool m_automaticGroup = false; // The outermost open group closes on the main queue's next turn.
    bool m_groupsByEvent = true;
    int m_disabled = 0;
    size_t m_levels = 0;
    bool m_undoing = false;
    bool m_redoing = false;
    // The pending close of an automatic group holds this weakly.
    std::shared_ptr<UndoManager*> m_self;
};

} // namespace platform::undo
