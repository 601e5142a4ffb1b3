// HDXStereoMixdownDevice: the fixed two-channel output that the manager lists while the policy enables it.
#pragma once

#include "HDXDevice.h"

// No HAL object stands behind it: everything is fixed at creation, it reads
// and listens to nothing, and refuses every setting. The manager creates it
// through HDXDevice::initWithDeviceID() with HDXStereoMixdownDeviceID.
class HDXStereoMixdownDevice : public HDXDevice {
public:
    // Stops the process for any identifier other than HDXStereoMixdownDeviceID.
    static std::shared_ptr<HDXStereoMixdownDevice> initWithDeviceID(AudioObjectID deviceID, const HDXDeviceReference& reference);

    HDXStereoMixdownDevice(PassKey key) : HDXDevice(key, false) { }

    // The fixed archive the device is built from, with `reference` as its "ref".
    static platform::foundation::Dictionary fixedArchive(const HDXDeviceReference& reference);

    bool isConnected() const override;
    bool isHidden() const override { return true; }
    bool isDefault() const override;
    bool setMuted(bool) override { return false; }
    bool setSampleRate(double) override { return false; }
    bool setVolume(double) override { return false; }
    bool setStreamFormat(const HDXBasicStream&) override { return false; }
    bool _updateCachedProperties() override { return true; }
    void _updatePropertyListeners() override { }
    std::string className() const override { return "HDXStereoMixdownDevice"; }
};
