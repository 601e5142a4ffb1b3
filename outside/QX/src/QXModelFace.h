// QXModelFace: a model that presents another model, such as a row's face over a source.
#pragma once

// The face holds its model and hears its changes: each one is announced as
// a change of the face too, so views bound to the face follow the model.
// Main queue only.

#include <memory>

#include "QXModelTree.h"

class QXModelFace : public QXModelTree, private QXModelObserver {
public:
    explicit QXModelFace(std::shared_ptr<QXModelBase> model);
    ~QXModelFace() override;
    std::string className() const override { return "QXModelFace"; }

    const std::shared_ptr<QXModelBase>& model() const { return m_model; }
    // A recycled face takes another model.
    void setModel(std::shared_ptr<QXModelBase> model);

private:
    void modelDidChange(QXModelBase& model) override;

    std::shared_ptr<QXModelBase> m_model;
};
