// TNDeviceVolumeController: a volume and mute of its own for one device, kept as a model record.
#pragma once

// Output groups keep one per member device, the member's volume within the
// group. The volume and mute live in the controller's own store, with every
// rule of VolumeController; the record holds "device" (its archive, empty
// when it has none), "muted" and "volume". Records for the defaults carry
// unity and unmuted, whatever the current values. Decoding applies the
// volume first and the mute last, so a stored mute wins over the one the
// volume implies; a missing or mistyped value sets the current one again.
// Main thread.

#include <memory>

#include "HDXDevice.h"
#include "StorableModel.h"
#include "VolumeController.h"

class TNDeviceVolumeController : public VolumeController, public StorableModel {
public:
    static constexpr const char* kStorableClassName = "TNDeviceVolumeController";

    // On the placeholder of the system output until a device is given or decoded.
    TNDeviceVolumeController();
    explicit TNDeviceVolumeController(std::shared_ptr<HDXDevice> device);
    static std::shared_ptr<TNDeviceVolumeController> initWithDevice(std::shared_ptr<HDXDevice> device);

    static void registerStorableClass();
    static int64_t classModelVersion();
    static void setModelVersion(int64_t version);

    const std::shared_ptr<HDXDevice>& device() const { return m_device; }
    void setDevice(std::shared_ptr<HDXDevice> device) { m_device = std::move(device); }

    std::string_view storableClassName() const override { return kStorableClassName; }
    std::string uuid() const override { return VolumeController::uuid(); }
    void setUuid(std::string uuid) override { VolumeController::setUuid(std::move(uuid)); }
    void encode(platform::foundation::Dictionary& record, const StorageContexts& contexts) const override;
    platform::Result<void> decode(const platform::foundation::Dictionary& record, const LoadContexts& contexts) override;

private:
    std::shared_ptr<HDXDevice> m_device;
};
