// TNQXModelChangeObserver: registration, the call and cancelling.
#include "TNQXModelChangeObserver.h"

#include "QXModelBase.h"

// Ties a closure to one model's change reports: create() refuses a null model or an empty handler
// and registers the finished object, modelDidChange() runs the handler, and cancel(), which the
// destructor also calls, unregisters through the weak reference.
std::shared_ptr<TNQXModelChangeObserver> TNQXModelChangeObserver::create(
    const std::shared_ptr<QXModelBase>& model, std::function<void()> handler)
{
    if (!model || !handler)
        return nullptr;
    auto observer = std::make_shared<TNQXModelChangeObserver>(PassKey(), model, std::move(handler));
    model->addChangeObserver(*observer);
    return observer;
}

TNQXModelChangeObserver::TNQXModelChangeObserver(PassKey, const std::shared_ptr<QXModelBase>& model, std::function<void()> handler)
    : m_model(model), m_handler(std::move(handler))
{
}

TNQXModelChangeObserver::~TNQXModelChangeObserver()
{
    cancel();
}

void TNQXModelChangeObserver::cancel()
{
    if (auto model = m_model.lock())
        model->removeObserver(*this);
    // With the reference emptied, a second cancel(), such as the destructor's after an explicit
    // one, finds no model and does nothing.
    m_model.reset();
}

void TNQXModelChangeObserver::modelDidChange(QXModelBase& /*sender*/)
{
    auto keep = weak_from_this().lock();
    // Copied, since the handler may cancel or drop the observer.
    auto handler = m_handler;
    if (handler)
        handler();
}
