// TNAudioDefaultOutputWatcher: one listener, made once, held in the process-wide set.
#include "TNAudioDefaultOutputWatcher.h"

#include <mutex>
#include <unordered_set>

#include "HDXPropertyAddress.h"
#include "platform/Dispatch/Queue.h"

void TNAudioDefaultOutputWatcher::install(std::function<void()> onChange)
{
    static std::once_flag once;
    std::call_once(once, [&onChange] {
        // Never destroyed: the watcher follows the default output for the rest of the process.
        static auto* target = new std::shared_ptr<int>(std::make_shared<int>(0));
        static auto* cancellables = new std::unordered_set<platform::combine::AnyCancellable>;
        AudioObjectPropertyAddress address = HDXPropertyAddress::hardwareDefaultOutputDevice().address();
        auto listener = HDXPropertyListener::create(kAudioObjectSystemObject, &address, platform::dispatch::Queue::main(),
            *target, [onChange = std::move(onChange)](const std::shared_ptr<void>&, const AudioObjectPropertyAddress*) {
                onChange();
            });
        holding(listener->start()).store(*cancellables);
    });
}

platform::combine::AnyCancellable TNAudioDefaultOutputWatcher::holding(std::shared_ptr<HDXPropertyListener> listener)
{
    return platform::combine::AnyCancellable([listener = std::move(listener)] { listener->stop(); });
}
