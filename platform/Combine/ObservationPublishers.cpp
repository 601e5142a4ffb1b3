// Publishers over key-value observing and notification centres.
#include "platform/Combine/ObservationPublishers.h"

namespace platform::combine {

using observation::AnyValue;
using observation::Notification;
using observation::Observable;

Publisher<AnyValue> keyValuePublisher(std::shared_ptr<Observable> object, std::string key, unsigned options)
{
    // New is forced on because the callback sends newValue for a change that isn't prior, and
    // Prior brings in Old because a prior change sends oldValue.
    options |= Observable::New;
    if (options & Observable::Prior)
        options |= Observable::Old;
    return Publisher<AnyValue>([object, key, options](Subscriber<AnyValue> subscriber) {
        auto observation = object->observe(key, options, [receive = subscriber.receive](const Observable::Change& change) {
            receive(change.isPrior ? change.oldValue : change.newValue);
        });
        // The token's action holds the object as well as the observation, so the object outlives
        // the observing until the token is cancelled. Nothing here calls subscriber.complete, so
        // this publisher never finishes.
        return AnyCancellable([object, observation]() mutable { observation.reset(); });
    });
}

Publisher<Notification> notificationPublisher(observation::NotificationCenter& center, std::string name, const void* object)
{
    // The centre is held by reference, so it must still exist whenever someone subscribes.
    return Publisher<Notification>([&center, name, object](Subscriber<Notification> subscriber) {
        auto observer = center.addObserver(name, object, nullptr, subscriber.receive);
        return AnyCancellable([observer]() mutable { observer.reset(); });
    });
}

} // namespace platform::combine
