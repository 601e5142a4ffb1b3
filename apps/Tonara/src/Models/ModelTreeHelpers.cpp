// Tree helpers: slot-keeping sorts, the selection's anchor and reveal, the bridge's associated-object key.
#include "ModelTreeHelpers.h"

#include <algorithm>
#include <map>

#include "QXSelection.h"
#include "platform/Foundation/Check.h"
#include "platform/Observation/AssociatedObjects.h"

namespace {

// Helpers around a model tree that fall into three independent parts: rearranging some of a
// parent's sub-models, driving the selection a model belongs to, and attaching an undo bridge to a
// model. The only state kept here is the UID last passed through revealModel, which
// lastRevealedUID reads and clearLastRevealedUID resets.
std::optional<std::string>& revealed()
{
    static auto* uid = new std::optional<std::string>;
    return *uid;
}

// Only its address counts.
const char kUndoBridgeKey = 0;

} // namespace

void sortSubModels(QXModelTree& parent, const std::vector<std::shared_ptr<QXModelBase>>& order)
{
    // Maps each model to its place in the requested order. try_emplace keeps the first place when
    // a model is listed twice.
    std::map<const QXModelBase*, size_t> wanted;
    for (size_t i = 0; i < order.size(); ++i)
        wanted.try_emplace(order[i].get(), i);

    const std::vector<std::shared_ptr<QXModelBase>> current = parent.subModels();
    std::vector<std::shared_ptr<QXModelBase>> named;
    for (const auto& model : current) {
        if (wanted.contains(model.get()))
            named.push_back(model);
    }
    std::stable_sort(named.begin(), named.end(), [&](const auto& a, const auto& b) { return wanted[a.get()] < wanted[b.get()]; });

    std::vector<std::shared_ptr<QXModelBase>> arranged;
    // Named models are dealt out in the requested order into the slots that named models held, and
    // the others stay put. With {a, x, b, c} and the order {c, a, b} the result is {c, x, a, b}.
    // The iterator cannot run out, since named holds one entry for each slot that passes the same
    // test.
    auto next = named.begin();
    for (const auto& model : current)
        arranged.push_back(wanted.contains(model.get()) ? *next++ : model);
    // An order that already holds ends here, so the parent is not asked to sort for nothing.
    if (arranged == current)
        return;

    // The parent takes a comparator, not a finished list, so the arrangement is turned into a
    // position for each model to compare by.
    std::map<const QXModelBase*, size_t> positions;
    for (size_t i = 0; i < arranged.size(); ++i)
        positions.try_emplace(arranged[i].get(), i);
    const auto positionOf = [&](const QXModelBase& model) {
        auto it = positions.find(&model);
        return it == positions.end() ? size_t(0) : it->second;
    };
    parent.sortUsingComparator([&](const QXModelBase& a, const QXModelBase& b) { return positionOf(a) <=> positionOf(b); });
}

void selectModelAsAnchor(QXModelBase& model)
{
    if (std::shared_ptr<QXSelection> selection = model.selection())
        selection->selectAsAnchor(model.uid());
}

void revealModel(QXModelBase& model)
{
    // Recorded before the selection is looked up, so lastRevealedUID answers even for a model that
    // has none.
    revealed() = model.uid();
    if (std::shared_ptr<QXSelection> selection = model.selection())
        selection->setRevealUID(model.uid());
}

std::optional<std::string> lastRevealedUID()
{
    return revealed();
}

void clearLastRevealedUID()
{
    revealed().reset();
}

std::shared_ptr<UndoBridge> undoBridgeOfModel(const QXModelBase& model)
{
    const auto* holder = dynamic_cast<const platform::observation::AssociatedObjects*>(&model);
    // Reading is lenient where setUndoBridgeOfModel is strict: a model that keeps no associated
    // objects simply has no bridge.
    if (!holder)
        return nullptr;
    // Only bridges are stored under the key, so the cast back is safe.
    return std::static_pointer_cast<UndoBridge>(holder->associatedObject(&kUndoBridgeKey));
}

void setUndoBridgeOfModel(QXModelBase& model, std::shared_ptr<UndoBridge> bridge)
{
    auto* holder = dynamic_cast<platform::observation::AssociatedObjects*>(&model);
    // Attaching requires a model that keeps associated objects; the check stands before the
    // pointer is used on the next line.
    platform::check(holder != nullptr, "an undo bridge is attached to a model that keeps no associated objects");
    holder->setAssociatedObject(&kUndoBridgeKey, std::move(bridge));
}
