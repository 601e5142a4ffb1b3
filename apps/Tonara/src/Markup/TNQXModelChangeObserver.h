// TNQXModelChangeObserver: runs a closure whenever one model reports a change, until cancelled or dropped.
#pragma once

// Main thread. The model is held weakly: an observer never keeps its model,
// and cancelling after the model went does nothing. Whoever makes one keeps
// it (among its other observers); cancelling, or letting go of the last
// reference, takes it off the model.
//
//     m_observers.push_back(TNQXModelChangeObserver::create(device, [this] { refreshMenu(); }));

#include <functional>
#include <memory>

#include "QXModelObserver.h"

class QXModelBase;

class TNQXModelChangeObserver : public QXModelObserver, public std::enable_shared_from_this<TNQXModelChangeObserver> {
public:
    // Registered with `model` on return; none for a null model or handler.
    static std::shared_ptr<TNQXModelChangeObserver> create(const std::shared_ptr<QXModelBase>& model, std::function<void()> handler);
    ~TNQXModelChangeObserver() override;
    TNQXModelChangeObserver(const TNQXModelChangeObserver&) = delete;
    TNQXModelChangeObserver& operator=(const TNQXModelChangeObserver&) = delete;

    std::shared_ptr<QXModelBase> model() const { return m_model.lock(); }
    void cancel();

    // The handler runs with the observer kept alive for the call, so a handler that drops it finishes.
    void modelDidChange(QXModelBase& sender) override;

    struct PassKey {
        explicit PassKey() = default;
    };
    TNQXModelChangeObserver(PassKey, const std::shared_ptr<QXModelBase>& model, std::function<void()> handler);

private:
    std::weak_ptr<QXModelBase> m_model;
    std::function<void()> m_handler;
};
