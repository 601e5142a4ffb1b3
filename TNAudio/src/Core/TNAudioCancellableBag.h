// TNAudioCancellableBag: subscriptions that end together, when the bag is emptied or released.
#pragma once

// Not locked: a bag is used from one thread, or under its owner's lock.
//
//     auto bag = TNAudioCancellableBag::init();
//     publisher.sink(...).store(bag->cancellable);
//     bag->asAnyCancellable().store(otherTokens);   // the bag lives as long as that token

#include <memory>
#include <unordered_set>

#include "platform/Combine/AnyCancellable.h"

class TNAudioCancellableBag : public std::enable_shared_from_this<TNAudioCancellableBag> {
public:
    static std::shared_ptr<TNAudioCancellableBag> init();
    ~TNAudioCancellableBag();

    std::unordered_set<platform::combine::AnyCancellable> cancellable;

    void cancelAll();
    // A new token whose cancellation empties this bag; it keeps the bag alive.
    platform::combine::AnyCancellable asAnyCancellable();

    struct PassKey { };
    explicit TNAudioCancellableBag(PassKey) { }
};
