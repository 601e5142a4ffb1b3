// TNAudioMediaKeyListenerController: the volume and mute keys turned into changes of the device the application controls.
#pragma once

// The controller owns the key taps and switches them on exactly while the
// user wants the keys ("keyboardVolume", or the older "superVolumeKeys"),
// this login is the active one, and the current system output either has no
// volume control of its own or passes `shouldEnableForDevice`. Each key press
// asks the application's delegate for the volume and mute state, steps the
// volume by a sixteenth (a sixty-fourth with Option and Shift held, then not
// snapped), shows the result and plays the feedback sound.
//
// Threads: key events and the delegate on the main thread; the switching
// follows changes on whatever thread announces them.

#include "TNAudioMediaKeyListener.h"

#include "platform/CoreGraphics/Image.h"

#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Geometry.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class HDXDevice;
class TNAudio;
class TNAudioCancellableBag;

inline constexpr const char* TNAudioKeyboardVolumeKey = "keyboardVolume";
inline constexpr const char* TNAudioLegacySuperVolumeKeysKey = "superVolumeKeys";

// The application's side: the device it controls. Main thread.
class TNMediaKeyVolumeChangedDelegate {
public:
    virtual ~TNMediaKeyVolumeChangedDelegate() = default;
    virtual void mediaKeysVolumeSet(float volume) = 0;
    virtual void mediaKeysMuteSet(bool muted) = 0;
    virtual std::string mediaKeysCurrentDeviceName() = 0;
    virtual std::optional<std::string> mediaKeysCurrentDeviceSymbolName() { return std::nullopt; }
    // An icon of about `fitting`'s size.
    virtual std::optional<platform::graphics::Image> mediaKeysCurrentDeviceIcon(CGSize fitting)
    {
        (void)fitting;
        return std::nullopt;
    }
    virtual float mediaKeysCurrentVolume() = 0;
    virtual bool mediaKeysCurrentMute() = 0;
};

class TNAudioMediaKeyListenerController : public TNAudioMediaKeyListenerDelegate,
                                          public std::enable_shared_from_this<TNAudioMediaKeyListenerController> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using DevicePredicate = std::function<bool(const std::shared_ptr<HDXDevice>& device)>;

    // The delegate may be none. Follows `engine`'s session (the shared engine
    // unless a test gives its own).
    static std::shared_ptr<TNAudioMediaKeyListenerController> create(
        std::weak_ptr<TNMediaKeyVolumeChangedDelegate> delegate, std::shared_ptr<TNAudio> engine = nullptr);
    TNAudioMediaKeyListenerController(PassKey, std::weak_ptr<TNMediaKeyVolumeChangedDelegate> delegate, std::shared_ptr<TNAudio> engine);
    ~TNAudioMediaKeyListenerController() override;

    std::shared_ptr<TNMediaKeyVolumeChangedDelegate> delegate() const;
    // None also switches `enabled` off (remembered in the user's settings).
    void setDelegate(std::weak_ptr<TNMediaKeyVolumeChangedDelegate> delegate);

    bool enabled() const;
    void setEnabled(bool enabled);

    DevicePredicate shouldEnableForDevice() const;
    void setShouldEnableForDevice(DevicePredicate predicate);

    void updateEnabled();

    void mediaKeyEvent(int32_t keyCode, bool state, bool repeat, TNAudioMediaKeyEventSource source) override;

    // The taps' state, for whoever shows it.
    bool listenerEnabled() const;

private:
    void subscribe();
    void followOutput(const std::shared_ptr<HDXDevice>& device);

    const std::shared_ptr<TNAudioMediaKeyListener> m_listener;
    const std::shared_ptr<TNAudio> m_engine;
    mutable std::mutex m_mutex;
    std::weak_ptr<TNMediaKeyVolumeChangedDelegate> m_delegate;   // Guarded by m_mutex.
    DevicePredicate m_shouldEnableForDevice;                     // Guarded by m_mutex.
    std::vector<std::shared_ptr<void>> m_cancellable;
    std::shared_ptr<TNAudioCancellableBag> m_deviceBag;
    // When a brightness key was last handled; none for the distant past. Main thread.
    std::optional<platform::dispatch::TimePoint> m_lastNonVolumeMediaKey;
};
