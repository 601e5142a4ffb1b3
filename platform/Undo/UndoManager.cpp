// UndoManager: the two step stacks and the group being built.
#include "platform/Undo/UndoManager.h"

#include <algorithm>
#include <utility>

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Check.h"

namespace platform::undo {

// Collects undo actions into steps on two stacks, newest at the back, and runs them in reverse.
// registerUndo adds to the open group, and closing the outermost group turns it into one step.
// undo and redo pop a step and run it inside a new group, so whatever its actions register becomes
// the opposite step. m_self holds a pointer to this object, so that queued work can tell through a
// weak reference whether the manager still exists.
UndoManager::UndoManager() : m_self(std::make_shared<UndoManager*>(this)) { }

UndoManager::~UndoManager() = default;

// With grouping by event, the first action outside a group opens one and queues its closing on the
// main queue, so actions registered before that block runs share one step. Without it, the caller
// must have a group open. While registration is disabled the action is dropped before any group is
// opened.
void UndoManager::registerUndo(const void* target, Action action)
{
    if (m_disabled > 0)
        return;
    if (!m_open && m_groupsByEvent) {
        beginUndoGrouping();
        m_automaticGroup = true;
        // The block may run after the manager is gone; the weak pointer then fails to lock and
        // nothing is touched.
        dispatch::Queue::main()->async([weak = std::weak_ptr<UndoManager*>(m_self)] {
            if (std::shared_ptr<UndoManager*> self = weak.lock())
                (*self)->closeAutomaticGroup();
        });
    }
    check(m_open.has_value(), "an undo action is registered outside any group");
    // A new change makes the redo steps stale. Actions registered by a running undo or redo are
    // part of moving through the history, so the remaining redo steps must survive them.
    if (!m_undoing && !m_redoing)
        m_redoSteps.clear();
    m_open->entries.push_back(Entry{target, std::move(action)});
}

void UndoManager::beginUndoGrouping()
{
    // Nested groups share the outermost one: a begin at depth 1 only raises the count to 2, and
    // its actions end up in the same step.
    if (m_openDepth++ == 0)
        m_open.emplace();
}

void UndoManager::endUndoGrouping()
{
    check(m_openDepth > 0, "endUndoGrouping without an open group");
    if (--m_openDepth == 0)
        closeGroup();
}

void UndoManager::closeAutomaticGroup()
{
    // Reached from the queued block and from undo and redo, so the group may already be closed. At
    // depth 2 a caller's own group is still open inside it and must not be ended here.
    if (m_automaticGroup && m_openDepth == 1)
        endUndoGrouping();
}

void UndoManager::closeGroup()
{
    m_automaticGroup = false;
    Step step = std::move(*m_open);
    m_open.reset();
    // A group without actions leaves no step, so undoing something that registers nothing creates
    // no redo.
    if (step.entries.empty())
        return;
    // Only a running undo fills the redo stack. Ordinary groups and those built during a redo go
    // to the undo stack.
    std::deque<Step>& steps = m_undoing ? m_redoSteps : m_undoSteps;
    steps.push_back(std::move(step));
    trim(steps);
}

void UndoManager::enableUndoRegistration()
{
    check(m_disabled > 0, "enableUndoRegistration without a matching disable");
    --m_disabled;
}

void UndoManager::setLevelsOfUndo(size_t levels)
{
    m_levels = levels;
    trim(m_undoSteps);
    trim(m_redoSteps);
}

void UndoManager::trim(std::deque<Step>& steps)
{
    // A limit of 0 means no limit. Otherwise the oldest steps go first: with 3 levels, a fourth
    // step pushes out the front one.
    while (m_levels > 0 && steps.size() > m_levels)
        steps.pop_front();
}

bool UndoManager::canUndo() const
{
    // An automatic group that still waits to be closed counts too, because undo() closes it first
    // and then has a step to run. A group opened by the caller does not count.
    return !m_undoSteps.empty() || (m_automaticGroup && m_openDepth == 1 && !m_open->entries.empty());
}

bool UndoManager::canRedo() const
{
    return !m_redoSteps.empty();
}

void UndoManager::undo()
{
    closeAutomaticGroup();
    check(m_openDepth == 0, "undo inside an open undo group");
    perform(m_undoSteps, true);
}

void UndoManager::redo()
{
    closeAutomaticGroup();
    check(m_openDepth == 0, "redo inside an open undo group");
    perform(m_redoSteps, false);
}

void UndoManager::perform(std::deque<Step>& from, bool undoing)
{
    if (from.empty())
        return;
    // Taken off the stack before it runs, because its actions may change the stacks, for example
    // through removeAllActions.
    Step step = std::move(from.back());
    from.pop_back();
    bool& flag = undoing ? m_undoing : m_redoing;
    flag = true;
    beginUndoGrouping();
    // The opposite step inherits the name, so an undone action keeps its name for redo.
    m_open->name = step.name;
    // Later changes may rest on earlier ones, so entries A, B run as B, A. Their counterparts are
    // registered in that order and reversed again on redo, which restores A before B.
    for (auto it = step.entries.rbegin(); it != step.entries.rend(); ++it)
        it->action();
    // Must come before the flag is cleared, because closeGroup reads it to pick the stack;
    // otherwise an undo would push its step back onto the undo stack.
    endUndoGrouping();
    flag = false;
}

void UndoManager::setActionName(std::string name)
{
    // Names the group being built, or else the newest undo step. With neither, the name is
    // dropped.
    if (m_open)
        m_open->name = std::move(name);
    else if (!m_undoSteps.empty())
        m_undoSteps.back().name = std::move(name);
}

std::string UndoManager::undoActionName() const
{
    if (m_automaticGroup && m_open && !m_open->entries.empty())
        return m_open->name;
    return m_undoSteps.empty() ? std::string() : m_undoSteps.back().name;
}

std::string UndoManager::redoActionName() const
{
    return m_redoSteps.empty() ? std::string() : m_redoSteps.back().name;
}

void UndoManager::removeAllActions()
{
    m_undoSteps.clear();
    m_redoSteps.clear();
    // Clears the actions but keeps the group open, so the pending endUndoGrouping still finds its
    // match and closes an empty group.
    if (m_open)
        m_open->entries.clear();
}

void UndoManager::removeAllActionsWithTarget(const void* target)
{
    const auto ofTarget = [target](const Entry& entry) { return entry.target == target; };
    const auto dropFrom = [&](std::deque<Step>& steps) {
        // Steps left without actions are removed as well, so canUndo and canRedo do not offer a
        // step that does nothing. Targets are compared by address and not dereferenced.
        for (Step& step : steps)
            std::erase_if(step.entries, ofTarget);
        std::erase_if(steps, [](const Step& step) { return step.entries.empty(); });
    };
    dropFrom(m_undoSteps);
    dropFrom(m_redoSteps);
    if (m_open)
        std::erase_if(m_open->entries, ofTarget);
}

} // namespace platform::undo
