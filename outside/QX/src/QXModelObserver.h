// QXModelObserver: what hears a model's changes and commits.
#pragma once

#include <memory>

class QXModelBase;

// A model holds its observers weakly: an observer that goes away leaves the
// model's lists by itself and is not called once it is gone.
// Registering from a constructor is fine, since no shared pointer to the
// observer is needed. Main queue only.
class QXModelObserver {
public:
    QXModelObserver() = default;
    QXModelObserver(const QXModelObserver&) : QXModelObserver() { }
    QXModelObserver& operator=(const QXModelObserver&) { return *this; }
    virtual ~QXModelObserver() = default;

    // `model` is the model whose value changed.
    virtual void modelDidChange(QXModelBase& model) { (void)model; }
    // `model` is the model that committed: this observer's own model or one below it.
    virtual void modelDidCommit(QXModelBase& model) { (void)model; }
    // `model`, which this observer hears the changes of, asks to be brought
    // into view: a view showing it scrolls its enclosing scroll view to itself.
    virtual void modelWantsToBeShown(QXModelBase& model) { (void)model; }

    // Expires when the observer goes; the models' lists test it before each call.
    std::weak_ptr<const void> observerLifetime() const { return m_lifetime; }

private:
    std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);
};

// Moves `observer`'s change observation from the model `held` to `next`, which it then holds.
// False when `next` already was the model. Main queue.
template<typename Model>
bool QXObserveChangesInstead(std::shared_ptr<Model>& held, std::shared_ptr<Model> next, QXModelObserver& observer)
{
    if (next == held)
        return false;
    if (held)
        held->removeObserver(observer);
    held = std::move(next);
    if (held)
        held->addChangeObserver(observer);
    return true;
}
