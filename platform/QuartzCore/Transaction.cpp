// platform::quartz::Transaction: the stack of open transactions, the implicit one, and the commit's phases.
#include "platform/QuartzCore/Transaction.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Check.h"

namespace platform::quartz {
namespace {

struct OpenTransaction {
    std::optional<Animation> animation;
    std::function<void()> completion;
    std::optional<bool> disableActions;   // Inherited from the outer one when unset.
    dispatch::Duration longest{0};
    bool implicit = false;
};

constexpr size_t kPhases = 3;

// Main queue only, like the layers themselves. Never destroyed: a late commit may run at exit.
struct TransactionState {
    std::vector<OpenTransaction> stack;
    // The outermost transaction's handlers, by phase.
    std::array<std::vector<std::function<void()>>, kPhases> handlers;
    // While an outermost commit runs: the phase it is in; later phases still take handlers.
    std::optional<size_t> committingPhase;
    uint64_t commits = 0;
    std::vector<std::function<void()>> observers;
};

TransactionState& state()
{
    static auto* shared = new TransactionState;
    return *shared;
}

void scheduleCompletion(OpenTransaction& finished)
{
    if (!finished.completion)
        return;
    if (finished.longest > dispatch::Duration(0))
        dispatch::Queue::main()->after(finished.longest, std::move(finished.completion));
    else
        dispatch::Queue::main()->async(std::move(finished.completion));
}

// Handlers of one phase, including those its handlers add to it.
void runHandlers(size_t phase)
{
    auto& handlers = state().handlers[phase];
    for (size_t next = 0; next < handlers.size(); ++next) {
        auto handler = std::move(handlers[next]);
        handler();
    }
    handlers.clear();
}

void commitTree()
{
    auto& shared = state();
    for (size_t phase = 0; phase < kPhases; ++phase) {
        shared.committingPhase = phase;
        if (phase == size_t(TransactionPhase::PostCommit))
            ++shared.commits;
        runHandlers(phase);
    }
    shared.committingPhase.reset();
    // An observer may add observers: walk by index.
    for (size_t next = 0; next < shared.observers.size(); ++next) {
        auto observer = shared.observers[next];
        observer();
    }
}

// The transaction settings go to: the innermost open one, else a new implicit one.
OpenTransaction& current()
{
    auto& shared = state();
    if (shared.stack.empty()) {
        shared.stack.push_back({std::nullopt, {}, std::nullopt, dispatch::Duration(0), true});
        dispatch::Queue::main()->async([] { Transaction::flush(); });
    }
    return shared.stack.back();
}

void commitInnermost()
{
    auto& shared = state();
    OpenTransaction finished = std::move(shared.stack.back());
    shared.stack.pop_back();
    // An outer transaction's completion waits for what the inner one started too.
    if (!shared.stack.empty())
        shared.stack.back().longest = std::max(shared.stack.back().longest, finished.longest);
    else if (!shared.committingPhase)   // One begun by a handler joins the commit that runs it.
        commitTree();
    scheduleCompletion(finished);
}

} // namespace

void Transaction::begin(std::optional<Animation> animation, std::function<void()> completion)
{
    auto& stack = state().stack;
    if (!animation && !stack.empty())
        animation = stack.back().animation;
    stack.push_back({animation, std::move(completion), std::nullopt, dispatch::Duration(0), false});
}

void Transaction::commit()
{
    auto& stack = state().stack;
    platform::check(!stack.empty() && !stack.back().implicit, "Transaction::commit() without begin()");
    commitInnermost();
}

void Transaction::flush()
{
    auto& stack = state().stack;
    if (stack.size() == 1 && stack.back().implicit)
        commitInnermost();
}

void Transaction::setDisableActions(bool disabled)
{
    current().disableActions = disabled;
}

bool Transaction::disableActions()
{
    const auto& stack = state().stack;
    for (auto open = stack.rbegin(); open != stack.rend(); ++open) {
        if (open->disableActions)
            return *open->disableActions;
    }
    return false;
}

void Transaction::setCompletionBlock(std::function<void()> completion)
{
    current().completion = std::move(completion);
}

bool Transaction::addCommitHandler(std::function<void()> handler, TransactionPhase phase)
{
    auto& shared = state();
    const auto index = size_t(phase);
    if (shared.committingPhase) {
        if (index < *shared.committingPhase)
            return false;
    } else {
        (void)current();
    }
    shared.handlers[index].push_back(std::move(handler));
    return true;
}

std::optional<Animation> Transaction::currentAnimation()
{
    const auto& stack = state().stack;
    if (stack.empty() || disableActions())
        return std::nullopt;
    return stack.back().animation;
}

void Transaction::noteAnimation(const Animation& animation)
{
    auto& stack = state().stack;
    if (!stack.empty())
        stack.back().longest = std::max(stack.back().longest, animation.logicallyCompleteAfter());
}

void Transaction::noteDuration(dispatch::Duration after)
{
    auto& stack = state().stack;
    if (!stack.empty())
        stack.back().longest = std::max(stack.back().longest, after);
}

uint64_t Transaction::commitCount()
{
    return state().commits;
}

void Transaction::addCommitObserver(std::function<void()> observer)
{
    state().observers.push_back(std::move(observer));
}

} // namespace platform::quartz
