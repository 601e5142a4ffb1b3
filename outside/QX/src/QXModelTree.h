// QXModelTree: a model with ordered sub-models.
#pragma once

// Main queue only. A sub-model has this model as its superModel() and
// belongs to one tree at a time: inserting it elsewhere first removes it
// where it was. Inserting and removing run the sub-model's hooks
// (didAddToSuperModel after, willRemoveFromSuperModel before) and announce
// a change of this model.

#include <compare>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "QXModelObject.h"

class QXModelTree : public QXModelObject {
public:
    QXModelTree();
    std::string className() const override { return "QXModelTree"; }

    const std::vector<std::shared_ptr<QXModelBase>>& subModels() const { return m_subModels; }
    size_t countOfSubModels() const { return m_subModels.size(); }
    // `index` no greater than the count; the count appends. A model cannot
    // become a sub-model of itself or of a model below it.
    void insertSubModel(const std::shared_ptr<QXModelBase>& model, size_t index);
    void addSubModel(const std::shared_ptr<QXModelBase>& model) { insertSubModel(model, m_subModels.size()); }
    // Harmless for a model that is not a sub-model here.
    void removeSubModel(const std::shared_ptr<QXModelBase>& model);
    void removeAllSubModels();
    // Stable: models the comparator finds equal keep their order.
    void sortUsingComparator(const std::function<std::weak_ordering(const QXModelBase&, const QXModelBase&)>& compare);
    std::optional<size_t> indexOfSubModel(const QXModelBase& model) const;

    // This model or the first below it, depth first, with `uid`; none for the empty uid.
    std::shared_ptr<QXModelBase> modelWithUID(const std::string& uid);

private:
    void subModelsChanged();

    std::vector<std::shared_ptr<QXModelBase>> m_subModels;
};

// An ordered list of models.
class QXModelList : public QXModelTree {
public:
    std::string className() const override { return "QXModelList"; }
};

// The model behind a view of its own, beside the data models.
class QXViewModel : public QXModelTree {
public:
    std::string className() const override { return "QXViewModel"; }
};
