// QXModelTree: sub-models in order, with their hooks.
#include "QXModelTree.h"

#include <algorithm>

#include "platform/Foundation/Check.h"

// Keeps the ordered list and each sub-model's pointer back to this model in step. Inserting a
// model that already sits in a tree goes through removeSubModel() there first, and each edit of
// the list ends in subModelsChanged(), which announces the key and then the model. The hooks run
// in the middle of an edit and may edit the tree themselves, so removal looks things up again
// after its hook.
QXModelTree::QXModelTree()
{
    setRegisteringClass("QXModelTree");
    registerKey("subModels", [this] { return platform::observation::AnyValue(m_subModels); }, nullptr, false);
}

void QXModelTree::insertSubModel(const std::shared_ptr<QXModelBase>& model, size_t index)
{
    platform::check(model != nullptr, "a null sub-model");
    auto self = weak_from_this().lock();
    // Inside its constructor a model is not owned yet, and its sub-models could not point back to it.
    platform::check(self != nullptr, "a sub-model inserted into a model no shared pointer owns");
    platform::check(index <= m_subModels.size(), "a sub-model inserted beyond the end");
    for (const QXModelBase* above = this; above; above = above->superModel().get())
        platform::check(above != model.get(), "a model made a sub-model of itself or of a model below it");
    // Held across the removal below, which may drop the last other owner.
    std::shared_ptr<QXModelBase> held = model;
    if (auto previous = std::dynamic_pointer_cast<QXModelTree>(held->superModel())) {
        if (auto at = previous->indexOfSubModel(*held)) {
            // Taking out an earlier entry shifts the later ones down. Moving A to index 3 in [A,
            // B, C] first leaves [B, C], so the index becomes 2 and A lands at the end; without
            // this the insertion would reach past the end.
            if (previous.get() == this && *at < index)
                --index;
            previous->removeSubModel(held);
        }
    }
    m_subModels.insert(m_subModels.begin() + static_cast<std::ptrdiff_t>(index), held);
    // Set before the hook, so that didAddToSuperModel() already finds its parent and its place in
    // the list.
    held->setSuperModel(self);
    held->didAddToSuperModel();
    subModelsChanged();
}

void QXModelTree::removeSubModel(const std::shared_ptr<QXModelBase>& model)
{
    if (!model)
        return;
    auto at = indexOfSubModel(*model);
    if (!at)
        return;
    std::shared_ptr<QXModelBase> held = model;
    held->willRemoveFromSuperModel();
    // The hook may have changed the list.
    if (auto still = indexOfSubModel(*held))
        m_subModels.erase(m_subModels.begin() + static_cast<std::ptrdiff_t>(*still));
    // The hook may have put the model into another tree, whose back pointer must then stay.
    if (held->superModel().get() == this)
        held->setSuperModel(nullptr);
    subModelsChanged();
}

void QXModelTree::removeAllSubModels()
{
    // A copy, because each removal edits m_subModels during the loop. Models go last to first,
    // each with its own hook and announcement.
    auto models = m_subModels;
    for (auto it = models.rbegin(); it != models.rend(); ++it)
        removeSubModel(*it);
}

void QXModelTree::sortUsingComparator(
    const std::function<std::weak_ordering(const QXModelBase&, const QXModelBase&)>& compare)
{
    auto sorted = m_subModels;
    std::stable_sort(sorted.begin(), sorted.end(),
        [&](const auto& a, const auto& b) { return compare(*a, *b) == std::weak_ordering::less; });
    // Compares the pointers in order, so sorting a list that is already in order announces
    // nothing.
    if (sorted == m_subModels)
        return;
    m_subModels = std::move(sorted);
    subModelsChanged();
}

std::optional<size_t> QXModelTree::indexOfSubModel(const QXModelBase& model) const
{
    for (size_t i = 0; i < m_subModels.size(); ++i)
        if (m_subModels[i].get() == &model)
            return i;
    return std::nullopt;
}

std::shared_ptr<QXModelBase> QXModelTree::modelWithUID(const std::string& uid)
{
    if (uid.empty())
        return nullptr;
    if (this->uid() == uid)
        return weak_from_this().lock();
    for (const auto& model : m_subModels) {
        if (model->uid() == uid)
            return model;
        if (auto tree = std::dynamic_pointer_cast<QXModelTree>(model))
            if (auto found = tree->modelWithUID(uid))
                return found;
    }
    return nullptr;
}

void QXModelTree::subModelsChanged()
{
    willChangeValueForKey("subModels");
    didChangeValueForKey("subModels");
    modelChanged();
}
