// TNQXOutputGroupDeviceModel: one device offered to an output group as its row shows it: membership, the volume and
// mute within the group (or, while Option is held, the device's own), the latency offset in milliseconds, connecting.
#pragma once

// The contract:
// - The group and the device are held weakly. Without either, getters answer
//   their defaults (false, 0, "", a volume of 1, none) and setters store
//   their own values but change nothing outside the row.
// - syncFrom() takes the group's membership and the device's offset into the
//   row without writing anything back; a change the user makes afterwards
//   (selected, latencyMS) is applied.
// - Selecting changes the group's members in a main-actor task, once: a
//   device that already is (or is not) a member changes nothing.
// - The latency text is read as a C-locale number, all of it; what does not
//   read, or reads as something not finite, counts as 0 ms. The offset is
//   clamped to -4 … 4 s and the text stays as typed until the next sync.
// - Option held (VoiceOver not running) shows the device's own volume; the
//   switch records a glide of 0.6 s with Shift alone held, else 0.15 s.
// Main thread.
//
//     auto row = TNQXOutputGroupDeviceModel::create(group, speakers);
//     row->setSelected(true);        // the group gains the speakers, then updates its device
//     row->setLatencyMS("250");      // the speakers play 0.25 s later within the group

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QXListModelProtocols.h"
#include "QXModelBase.h"
#include "QXModelUpdating.h"
#include "TNVolumeFade.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/CoreGraphics/Image.h"

class HDXDevice;
class TNOutputGroup;
class VolumeController;

class TNQXOutputGroupDeviceModel : public QXModelBase,
                                   public QXListItemHeightProviding,
                                   public QXTypeSelectable,
                                   public TNVolumeFadeProviding {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static constexpr double kLatencyBoundMS = 4000;
    static constexpr double kShiftGlideSeconds = 0.6;
    static constexpr double kGlideSeconds = 0.15;

    // A row of its own: following the modifier keys, then synchronised from the group and the device.
    static std::shared_ptr<TNQXOutputGroupDeviceModel> create(
        const std::shared_ptr<TNOutputGroup>& group, const std::shared_ptr<HDXDevice>& device);
    explicit TNQXOutputGroupDeviceModel(PassKey);
    std::string className() const override { return "TNQXOutputGroupDeviceModel"; }

    // The decimal text of `milliseconds` rounded half away from zero.
    static std::string wholeMillisecondsText(double milliseconds);
    // The offset in seconds a latency text stands for: 0 for what does not read as a finite C-locale number.
    static double offsetSecondsForText(const std::string& text);

    void syncFrom(const std::shared_ptr<TNOutputGroup>& group, const std::shared_ptr<HDXDevice>& device);
    // The device's changes announced as the row's own, replacing the subscription before; none once the device went.
    void followDeviceChanges();
    void stopFollowingDeviceChanges() { m_deviceChanges.reset(); }
    bool followsDeviceChanges() const { return m_deviceChanges.has_value(); }

    std::shared_ptr<TNOutputGroup> group() const { return m_group.lock(); }
    void setGroup(const std::shared_ptr<TNOutputGroup>& group) { m_group = group; }
    std::shared_ptr<HDXDevice> device() const { return m_device.lock(); }
    void setDevice(const std::shared_ptr<HDXDevice>& device) { m_device = device; }

    std::string deviceID() const;
    std::string name() const;
    std::optional<platform::graphics::Image> iconImage() const { return m_iconImage; }
    void setIconImage(std::optional<platform::graphics::Image> image) { m_iconImage = std::move(image); }
    // True while the device exists and its route is connecting.
    bool deviceConnecting() const;
    bool controlsVisible() const;
    bool controlsDisabled() const { return !controlsVisible(); }

    std::string latencyMS() const { return m_latencyMS.get(); }
    void setLatencyMS(std::string text);
    // The device's offset in milliseconds, unrounded.
    double latencyValue() const;
    void setLatencyValue(double milliseconds);

    bool usesDeviceVolume() const { return m_usesDeviceVolume.get(); }
    void setUsesDeviceVolume(bool uses) { m_usesDeviceVolume.set(uses, *this); }
    bool selected() const { return m_selected.get(); }
    void setSelected(bool selected);

    // The controller the row's volume and mute drive now; none without group or device.
    std::shared_ptr<VolumeController> volumeController() const;
    bool muted() const;
    void setMuted(bool muted);
    bool visualMuted() const;
    std::vector<std::string> volumeStyles() const;
    float volume() const;
    void setVolume(float volume);
    std::string volumeAccessibilityValue() const;
    std::string volumeReadout() const;
    bool volumeReadoutReset() const { return false; }
    void setVolumeReadoutReset(bool reset);
    std::optional<TNVolumeFade> optionSwapGlide() const { return m_optionSwapGlide; }

    // The identity of the group's member controller, whatever the row shows.
    std::optional<VolumeIdentity> volumeIdentity() const override;
    std::optional<TNVolumeFade> runningVolumeFade() const override;
    CGFloat qxListItemHeight() const override { return 24; }
    std::optional<std::string> qxTypeSelectLabel() const override { return name(); }

    // What the row does with the modifier keys held now (ModifierFlagMonitor's flags).
    void modifiersChanged(uint64_t flags);

private:
    static bool wantsDeviceVolume(uint64_t flags);
    void registerKeys();
    void rebindVolumeSubscriptions();
    void changeMembership(bool member);
    void subscribeToChanges(const std::shared_ptr<HDXDevice>& device);

    std::weak_ptr<TNOutputGroup> m_group;
    std::weak_ptr<HDXDevice> m_device;
    bool m_syncing = false;
    std::vector<platform::combine::AnyCancellable> m_cancellables;
    std::vector<platform::combine::AnyCancellable> m_volumeCancellables;
    std::optional<platform::combine::AnyCancellable> m_deviceChanges;
    std::optional<platform::graphics::Image> m_iconImage;
    QXModelUpdating<std::string> m_latencyMS{"0"};
    QXModelUpdating<bool> m_usesDeviceVolume;
    QXModelUpdating<bool> m_selected{false};
    std::optional<TNVolumeFade> m_optionSwapGlide;
};
