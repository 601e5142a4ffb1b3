/*
 * Answers genie-target requests through a replaceable function, counts key-view-loop
 * recalculations and hands out closures over the row-markup makers. The targets and the loops
 * share one EditorState, yet each class resets only its own part. The makers live in a separate
 * object that neither reset touches.
 */
#include "EffectEditorStandIns.h"

#include "TNEffectModel.h"

namespace {

struct EditorState {
    int keyViewLoops = 0;
    TNGenieTargets::GenieTargets genieTargets;
    std::vector<std::optional<std::string>> genieRequests;
};

// Main thread; reached by queued work at exit, so never destroyed.
EditorState& state()
{
    static auto& shared = *new EditorState;
    return shared;
}

} // namespace

std::optional<TNGenieTarget> TNGenieTargets::genieTarget(const QXModelBase* source)
{
    // Recorded before the answer is sought, so requests made while no function is set are listed
    // too.
    state().genieRequests.push_back(source ? std::optional<std::string>(source->uid()) : std::nullopt);
    return state().genieTargets ? state().genieTargets(source) : std::nullopt;
}

void TNGenieTargets::setGenieTargets(GenieTargets targets)
{
    state().genieTargets = std::move(targets);
}

std::vector<std::optional<std::string>> TNGenieTargets::genieRequests()
{
    return state().genieRequests;
}

void TNGenieTargets::reset()
{
    state().genieTargets = nullptr;
    state().genieRequests.clear();
}

void QXKeyViewLoops::recalculateForVisibleWindows()
{
    ++state().keyViewLoops;
}

int QXKeyViewLoops::recalculations()
{
    return state().keyViewLoops;
}

void QXKeyViewLoops::reset()
{
    state().keyViewLoops = 0;
}

TNEffectRowMarkupMakers& TNEffectRowMarkupMakers::shared()
{
    static auto* makers = new TNEffectRowMarkupMakers();
    return *makers;
}

std::function<std::vector<QXMarkupNode>()> TNEffectRowMarkupMakers::closure(Maker TNEffectRowMarkupMakers::*member)
{
    return [member] {
        // The member pointer is resolved at each run, against the shared makers of that moment.
        const Maker& maker = shared().*member;
        return maker ? maker() : std::vector<QXMarkupNode> {};
    };
}
