// oneShotNofication: an observer that keeps itself until its first notice.
#include "OneShotNotification.h"

#include <memory>

namespace {

struct OneShot {
    std::shared_ptr<platform::observation::NotificationCenter::Observer> token;
    std::function<void()> completion;
};

} // namespace

void oneShotNofication(platform::observation::NotificationCenter& center, std::string name, const void* object,
    std::function<void()> completion)
{
    auto shot = std::make_shared<OneShot>();
    shot->completion = std::move(completion);
    // The observer's block holds the shot and the shot its token: alive until the notice.
    shot->token = center.addObserver(std::move(name), object, nullptr,
        [shot](const platform::observation::Notification&) {
            if (!shot->token)
                return;
            // The post holds the observer while it calls it: dropping the token here is safe.
            auto completion = std::move(shot->completion);
            shot->completion = nullptr;
            shot->token.reset();
            completion();
        });
}
