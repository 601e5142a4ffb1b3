// QXElementFaceModels: the two walks.
#include "QXElementFaceModels.h"

#include <memory>

#include "QXElement.h"
#include "QXInfo.h"
#include "QXKeyValue.h"
#include "QXModelBase.h"

namespace {

// The key path a child's info binds its face with, or none.
std::optional<std::string> faceKeyPath(const QXElement& element)
{
    if (!element.info())
        return std::nullopt;
    auto face = element.info()->childInfoForKey("qxFaceModel");
    const auto* path = face ? face->objectForKey("qxFaceModelKeyPath") : nullptr;
    // A face info whose path is absent or not text gives none here, yet hasOwnFace still answers
    // true for it.
    if (!path || !path->string())
        return std::nullopt;
    return *path->string();
}

bool hasOwnFace(const QXElement& element)
{
    return element.info() && element.info()->childInfoForKey("qxFaceModel");
}

} // namespace

bool QXElementRefreshFaceModels(QXElement& element)
{
    auto model = element.model();
    // Without a model there is nothing to resolve paths against, so the whole branch below is left
    // unvisited.
    if (!model)
        return false;
    bool changed = false;
    for (auto* child : element.childElements()) {
        if (auto path = faceKeyPath(*child)) {
            auto* found = dynamic_cast<QXModelBase*>(QXObservableInValue(model->valueForKeyPath(*path)));
            // Recovers shared ownership from the raw pointer; the result is null if no shared_ptr
            // owns the object.
            auto resolved = found ? found->weak_from_this().lock() : nullptr;
            if (resolved != child->model()) {
                // Held: the old face may live only in the child.
                auto old = child->model();
                child->setModel(model);
                QXElementPropagateModel(*child, old.get());
                changed = true;
            }
        }
        // Runs for each child, face or not, and after the child's own update, so deeper paths
        // resolve against its current model.
        changed |= QXElementRefreshFaceModels(*child);
    }
    return changed;
}

void QXElementPropagateModel(QXElement& element, const QXModelBase* previous)
{
    auto model = element.model();
    if (!model || model.get() == previous)
        return;
    for (auto* child : element.childElements()) {
        // With previous A and new model B, a child holding A or nothing takes B, while one holding
        // C is skipped together with its subtree.
        if (child->model() && child->model().get() != previous)
            continue;
        if (hasOwnFace(*child))
            continue;
        child->setModel(model);
        QXElementPropagateModel(*child, previous);
    }
}
