#include "EffectEditorStandIns.h"

#include <algorithm>

#include "TNEffectModel.h"

namespace {

struct EditorState {
    int keyViewLoops = 0;
    std::vector<std::string> favorites;
    int toggles = 0;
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

std::vector<std::string> EffectMenu::favoriteEffectIDs()
{
    return state().favorites;
}

bool EffectMenu::isFavorite(const std::string& uid)
{
    const auto& list = state().favorites;
    return std::find(list.begin(), list.end(), uid) != list.end();
}

void EffectMenu::toggleFavorite(const std::string& uid)
{
    ++state().toggles;
    auto& list = state().favorites;
    if (auto found = std::find(list.begin(), list.end(), uid); found != list.end())
        list.erase(found);
    else
        list.push_back(uid);
}

std::vector<TNMenuItem> EffectMenu::entries(const std::vector<std::shared_ptr<TNEffectModel>>& chain,
    const std::vector<std::shared_ptr<PXNodeDescriptor>>& kinds)
{
    std::vector<TNMenuItem> items;
    for (const auto& kind : kinds) {
        TNMenuItem item;
        item.title = TNEffectDisplayName(*kind);
        item.chosen = isFavorite(kind->uid());
        if (kind->isBuiltin()) {
            item.enabled = std::all_of(chain.begin(), chain.end(),
                [&](const std::shared_ptr<TNEffectModel>& effect) { return effect->matchesDescriptor(*kind); });
        }
        items.push_back(std::move(item));
    }
    return items;
}

int EffectMenu::toggles()
{
    return state().toggles;
}

void EffectMenu::reset()
{
    state().favorites.clear();
    state().toggles = 0;
}

TNEffectRowMarkupMakers& TNEffectRowMarkupMakers::shared()
{
    static auto* makers = new TNEffectRowMarkupMakers();
    return *makers;
}

std::function<std::vector<QXMarkupNode>()> TNEffectRowMarkupMakers::closure(Maker TNEffectRowMarkupMakers::*member)
{
    return [member] {
        const Maker& maker = shared().*member;
        return maker ? maker() : std::vector<QXMarkupNode> {};
    };
}
