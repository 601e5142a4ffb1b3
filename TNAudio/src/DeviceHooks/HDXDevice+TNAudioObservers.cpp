// HDXDevice+TNAudioObservers: both observers share the announcing step.
#include "HDXDevice+TNAudioObservers.h"

#include "HDXDevice+TNAudioChanges.h"
#include "TNAudioTapQueuePool.h"
#include "platform/Combine/ObservationPublishers.h"

namespace {

template<typename T>
platform::combine::AnyCancellable announceOnMain(const platform::combine::Publisher<T>& changes,
    const std::shared_ptr<HDXDevice>& device, std::string notifying, std::function<void()> onChange)
{
    // The sink already runs on the main queue, so both notify calls run in place and no other
    // main-queue work gets between will-change, `onChange` and did-change.
    return dispatchToMain(changes).sink([device, notifying = std::move(notifying), onChange = std::move(onChange)](const T&) {
        notifyWillChange(*device, notifying);
        onChange();
        notifyDidChange(*device, notifying);
    });
}

} // namespace

// The first value is sent from the publisher queue once the device is found connected, perhaps
// before the sink is attached, so callers must not count on a first run of `onChange`.
platform::combine::AnyCancellable installObserver(const std::shared_ptr<HDXDevice>& device,
    const HDXPropertyAddress& address, std::string notifying, std::function<void()> onChange)
{
    return announceOnMain(publisher(device, address), device, std::move(notifying), std::move(onChange));
}

// `keyPath` is watched and `notifying` announced; they must differ, or each announcement would set
// off its own source again.
platform::combine::AnyCancellable installObserver(const std::shared_ptr<HDXDevice>& device,
    std::string keyPath, std::string notifying, std::function<void()> onChange)
{
    return announceOnMain(platform::combine::keyValuePublisher(device, std::move(keyPath)), device, std::move(notifying),
        std::move(onChange));
}
