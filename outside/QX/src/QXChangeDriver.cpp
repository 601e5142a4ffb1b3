// QXChangeDriver: the held notices and their delivery.
#include "QXChangeDriver.h"

#include <algorithm>

#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/Observation/NotificationCenter.h"

#include "QXModelBase.h"

using platform::observation::NotificationCenter;

struct QXChangeDriver::Held {
    // Weak, so holding a notice does not prolong the model's life; deliver() skips a model that
    // has died meanwhile.
    std::weak_ptr<QXModelBase> model;
    Notice notice;
};

const std::shared_ptr<QXChangeDriver>& QXChangeDriver::driver()
{
    static const auto& shared = *new std::shared_ptr<QXChangeDriver>([] {
        auto made = std::make_shared<QXChangeDriver>();
        // Heard synchronously, on the posting thread, so that a post delivers
        // before it returns; from any sender, since code that found the driver
        // by name posts with the object the registry gave it.
        made->m_deliveryObserver = NotificationCenter::defaultCenter().addObserver(QXChangeDeliveryNotification,
            nullptr, nullptr, [driver = std::weak_ptr<QXChangeDriver>(made)](const auto&) {
                // A post from another thread is ignored here, since deliver() would fail its main
                // thread check.
                if (auto self = driver.lock(); self && platform::dispatch::isMainThread())
                    self->deliver();
            });
        auto cls = std::make_shared<platform::runtime::RuntimeClass>("QXChangeDriver");
        cls->addProtocol("NSObject");
        // The class owns this closure, so capturing the class strongly would make a cycle.
        cls->addClassMethod("driver", [weak = std::weak_ptr<platform::runtime::RuntimeClass>(cls)] {
            return std::make_shared<platform::runtime::RuntimeObject>(weak.lock());
        });
        platform::runtime::ClassRegistry::registerClass(cls);
        return made;
    }());
    return shared;
}

bool QXChangeDriver::hold(QXModelBase& model, Notice notice)
{
    platform::check(platform::dispatch::isMainThread(), "a held model notice off the main queue");
    auto owned = model.weak_from_this();
    if (owned.expired())
        return false;
    bool already = std::any_of(m_held.begin(), m_held.end(), [&](const Held& held) {
        // Neither owner ordering before the other means the same control block. Unlike comparing
        // addresses, this cannot mistake a new model for a dead one whose memory it reuses.
        // Change, Commit, Change from one model leaves two entries.
        return held.notice == notice && !held.model.owner_before(owned) && !owned.owner_before(held.model);
    });
    if (!already)
        m_held.push_back(Held{owned, notice});
    return true;
}

void QXChangeDriver::deliver()
{
    platform::check(platform::dispatch::isMainThread(), "model notices delivered off the main queue");
    std::vector<Held> taken;
    // Emptied before any model is called: a notice held by a model's handler goes into the fresh
    // list and cannot disturb the loops below.
    taken.swap(m_held);
    // The outer loop puts changes ahead of commits across all models. Held as A commit, B change,
    // A change, they go out as B change, A change, A commit.
    for (Notice notice : {Notice::Change, Notice::Commit})
        for (const auto& held : taken)
            if (held.notice == notice)
                if (auto model = held.model.lock())
                    notice == Notice::Change ? model->deliverChange() : model->deliverCommit();
}
