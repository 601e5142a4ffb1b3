// The device sources: the system output, the system input, the sound effects, and the placeholder "None".
#pragma once

// Each exists once, made by the fixed-source maker, and stands for a system
// role: what the user sets on its row acts on the system device of that role.
// Records carry no name (the maker's stays) and, under `defaults`, no device
// choice, volume or mute; a stored arrangement that leaves a role alone
// leaves its device, volume and mute alone too. The capture answers may be
// asked from graph control's queue; everything else runs on the main thread.

#include <optional>

#include "TNModelSource.h"

class TNDeviceModelSource : public TNModelSource {
public:
    static constexpr const char* kStorableClassName = "TNDeviceModelSource";
    std::string className() const override { return kStorableClassName; }
    std::string_view storableClassName() const override { return kStorableClassName; }
    bool isDeviceSource() const override { return true; }
    bool movable() const override { return false; }
    bool meterShouldBeEnabled() const override { return shouldEnableMeter(); }
    bool shouldEnableMeter() const override { return meterActivationStrategy() != TNMeterActivationStrategy::disabled; }
    // The current system output (resolved).
    bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>& device) const override;

    void encode(platform::foundation::Dictionary& record, const StorageContexts& contexts) const override;
    platform::Result<void> decode(const platform::foundation::Dictionary& record, const LoadContexts& contexts) override;
    void copyIgnoredSettings(const IgnoredSettings& ignored, platform::foundation::Dictionary& record,
        const platform::foundation::Dictionary& reference) const override;
    // Takes out of a record to be applied what the ignored settings leave alone.
    virtual void stripIgnoredSettings(platform::foundation::Dictionary& record, const IgnoredSettings& ignored) const;

protected:
    // The setting by which a stored arrangement leaves this source's system device alone; none for "None".
    virtual std::optional<IgnoredConfigSettings> systemDeviceSetting() const { return std::nullopt; }
};

class TNOutputDeviceModelSource : public TNDeviceModelSource {
public:
    static constexpr const char* kStorableClassName = "TNOutputDeviceModelSource";
    ~TNOutputDeviceModelSource() override;
    std::string className() const override { return kStorableClassName; }
    std::string_view storableClassName() const override { return kStorableClassName; }
    // Also keeps the controller's limit at the selected device's maximum volume.
    void setupVolumeControllerObservers() override;

protected:
    std::optional<IgnoredConfigSettings> systemDeviceSetting() const override { return IgnoredConfigSettings::systemOutputDevice; }

private:
    void followMaxVolume(const std::shared_ptr<HDXDevice>& device);
    Cancellables m_maxVolumeCancellable;
};

class TNInputDeviceModelSource : public TNDeviceModelSource {
public:
    static constexpr const char* kStorableClassName = "TNInputDeviceModelSource";
    std::string className() const override { return kStorableClassName; }
    std::string_view storableClassName() const override { return kStorableClassName; }
    bool isInputSource() const override { return true; }
    // Only the current system input, and only while a meter of it is shown and something needs the input.
    bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>& device) const override;
    std::vector<TNMeterActivationStrategy> offeredMeterActivationStrategies() const override;
    void setupVolumeControllerObservers() override;

protected:
    std::optional<IgnoredConfigSettings> systemDeviceSetting() const override { return IgnoredConfigSettings::systemInputDevice; }
};

class TNFXDeviceModelSource : public TNDeviceModelSource {
public:
    static constexpr const char* kStorableClassName = "TNFXDeviceModelSource";
    std::string className() const override { return kStorableClassName; }
    std::string_view storableClassName() const override { return kStorableClassName; }
    // The current system sound-effects device (resolved).
    bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>& device) const override;

protected:
    std::optional<IgnoredConfigSettings> systemDeviceSetting() const override { return IgnoredConfigSettings::systemEffectsDevice; }
};
