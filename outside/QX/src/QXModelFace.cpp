// QXModelFace: following the presented model.
#include "QXModelFace.h"

// Keeps the face registered as a change observer of the model it holds, and turns each change of
// that model, or a swap to another, into its own modelChanged().
QXModelFace::QXModelFace(std::shared_ptr<QXModelBase> model) : m_model(std::move(model))
{
    if (m_model)
        m_model->addChangeObserver(*this);
}

QXModelFace::~QXModelFace()
{
    if (m_model)
        m_model->removeObserver(*this);
}

void QXModelFace::setModel(std::shared_ptr<QXModelBase> model)
{
    if (QXObserveChangesInstead(m_model, std::move(model), *this))
        modelChanged();
}

void QXModelFace::modelDidChange(QXModelBase&)
{
    modelChanged();
}
