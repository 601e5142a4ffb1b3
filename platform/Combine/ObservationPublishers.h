// Publishers over key-value observing and notification centres.
#pragma once

// keyValuePublisher() sends a key's values as the object announces them: the
// current one first with Initial, the new value after each change, and with
// Prior also the old value before each change. The publisher keeps the object
// alive. notificationPublisher() sends each matching notification on the
// posting thread, before post() returns.
//
//     auto token = keyValuePublisher(device, "volume").sink([](const AnyValue& v) { ... });
//     auto token2 = notificationPublisher(NotificationCenter::defaultCenter(), "Changed").sink(...);

#include <memory>
#include <string>

#include "platform/Combine/Publisher.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/Observation/Observable.h"

namespace platform::combine {

Publisher<observation::AnyValue> keyValuePublisher(std::shared_ptr<observation::Observable> object, std::string key,
    unsigned options = observation::Observable::Initial | observation::Observable::New);

// The values that hold a T; others (absent, another type) are skipped.
template<typename T>
Publisher<T> keyValuePublisher(std::shared_ptr<observation::Observable> object, std::string key,
    unsigned options = observation::Observable::Initial | observation::Observable::New)
{
    return Publisher<T>([upstream = keyValuePublisher(std::move(object), std::move(key), options)](Subscriber<T> downstream) {
        return upstream.subscribe(Subscriber<observation::AnyValue>{
            [receive = downstream.receive](const observation::AnyValue& value) {
                if (const T* typed = value.get<T>())
                    receive(*typed);
            },
            downstream.complete,
        });
    });
}

// `object` null: from any sender.
Publisher<observation::Notification> notificationPublisher(observation::NotificationCenter& center, std::string name,
    const void* object = nullptr);

} // namespace platform::combine
