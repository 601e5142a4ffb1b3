// platform::quartz::Transaction: groups layer changes: their animation, actions switched off, completions, and the
// commit with its handlers before and after.
#pragma once

// Inside begin() … commit(), layer changes animate with the transaction's
// animation (unless actions are disabled, when they jump), and its completion
// runs on the main queue once the last of them is logically complete (at
// once, on the main queue, when nothing animated). Transactions nest: an
// inner one without an animation takes the outer one's, and inherits whether
// actions are disabled unless it says. Only the outermost commit is a commit
// of the tree: its handlers run there, the pre-layout and pre-commit ones
// before, the post-commit ones after; a handler may add handlers for a later
// phase of the same commit. Handlers and settings given while no transaction
// is open go to an implicit one, which commits at the main queue's next turn,
// or at flush(). Changes made outside any transaction take effect at once.
// Main queue only.
//
//     Transaction::begin();
//     Transaction::setDisableActions(true);
//     Transaction::addCommitHandler([&] { sendGeometry(); }, TransactionPhase::PreCommit);
//     layer->setOpacity(0);
//     Transaction::commit();     // handler, commit, then the completions on the main queue

#include "platform/QuartzCore/Animation.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace platform::quartz {

enum class TransactionPhase : int { PreLayout = 0, PreCommit = 1, PostCommit = 2 };

class Transaction {
public:
    static void begin(std::optional<Animation> animation = std::nullopt, std::function<void()> completion = {});
    static void commit();
    // Commits the implicit transaction now, if it is the only one open;
    // inside explicit transactions it waits for the outermost commit.
    static void flush();

    static void setDisableActions(bool disabled);
    static bool disableActions();
    // Replaces the current transaction's completion.
    static void setCompletionBlock(std::function<void()> completion);
    // False (and nothing added) when the current commit is already past `phase`.
    static bool addCommitHandler(std::function<void()> handler, TransactionPhase phase);

    // The animation changes made now run with, if any: none while actions are disabled.
    static std::optional<Animation> currentAnimation();
    // Records that a change with `animation` began now, for the completion's time.
    static void noteAnimation(const Animation& animation);
    // Records that something added now ends `after` from now (a layer's keyed animation).
    static void noteDuration(dispatch::Duration after);

    // Commits of the whole tree so far (outermost commits), for tests and the compositor.
    static uint64_t commitCount();
    // Runs `observer` after every later commit of the tree, once its
    // post-commit handlers ran; for the compositor, for good.
    static void addCommitObserver(std::function<void()> observer);
};

} // namespace platform::quartz
