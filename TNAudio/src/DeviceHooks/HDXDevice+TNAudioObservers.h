// HDXDevice+TNAudioObservers: a change seen on a device's HAL property or key path, announced on the main queue as a change of another of its key paths.
#pragma once

// For every change seen, on the main queue: will-change of `notifying`, then
// `onChange`, then did-change of `notifying`, so observers of `notifying`
// read the new state on the main queue. The key-path form also runs once
// shortly after installation, before any change. The observation holds the
// device and the closure, and lasts until the returned subscription is
// cancelled or released. Install from any thread.

#include <functional>
#include <memory>
#include <string>

#include "HDXDevice.h"
#include "HDXPropertyAddress.h"
#include "platform/Combine/AnyCancellable.h"

[[nodiscard]] platform::combine::AnyCancellable installObserver(const std::shared_ptr<HDXDevice>& device,
    const HDXPropertyAddress& address, std::string notifying, std::function<void()> onChange);

[[nodiscard]] platform::combine::AnyCancellable installObserver(const std::shared_ptr<HDXDevice>& device,
    std::string keyPath, std::string notifying, std::function<void()> onChange);
