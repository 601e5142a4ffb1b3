// OSDVolumeViewController: the on-screen display's view model: the device, volume and mute state last shown, and the application's callbacks.
#pragma once

// Each published field announces a new value before it stores it, and
// objectWillChange() fires before any of them changes. setMuted and
// setVolume are installed by the application (they do nothing until then);
// the banner's slider calls setVolume, nothing here calls setMuted. Sending
// on hideOSD asks for the banner to go away now. Main queue only.

#include <functional>
#include <optional>
#include <string>

#include "platform/Combine/Published.h"
#include "platform/Combine/Publisher.h"
#include "platform/Combine/Subject.h"
#include "platform/CoreGraphics/Image.h"

class OSDVolumeViewController {
public:
    platform::combine::PassthroughSubject<platform::combine::Void> hideOSD;
    platform::combine::Published<bool> isMuted{false};
    platform::combine::Published<double> volume{1.0};
    platform::combine::Published<std::string> deviceName{std::string()};
    platform::combine::Published<std::optional<std::string>> deviceSymbolName{std::nullopt};
    platform::combine::Published<std::optional<platform::graphics::Image>> deviceIcon{std::nullopt};

    const std::function<void(bool)>& setMuted() const { return m_setMuted; }
    void setSetMuted(std::function<void(bool)> setMuted) { m_setMuted = std::move(setMuted); }
    const std::function<void(double)>& setVolume() const { return m_setVolume; }
    void setSetVolume(std::function<void(double)> setVolume) { m_setVolume = std::move(setVolume); }

    // Fires before each change of a published field.
    platform::combine::Publisher<platform::combine::Void> objectWillChange() const;

private:
    std::function<void(bool)> m_setMuted = [](bool) { };
    std::function<void(double)> m_setVolume = [](double) { };
};
