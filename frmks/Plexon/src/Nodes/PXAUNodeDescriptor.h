// PXAUNodeDescriptor: an installed Audio Unit as a kind of effect node.
#pragma once

#include "PXNodeDescriptor.h"
#include "VLAUDescriptor.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/Observation/Observable.h"

// One per unit uid for the process: the cache only grows, so a unit keeps
// its descriptor across rebuilds of the list. Its info is the allow list's
// entry for the uid ("PXAUDescriptors" → "allowList"), else "AUGeneric".
// "valid" is observable: each validity notice of the unit announces it once.
class PXAUNodeDescriptor : public PXNodeDescriptor, public platform::observation::Observable {
public:
    PXAUNodeDescriptor(std::shared_ptr<QXInfo> info, std::shared_ptr<VLAUDescriptor> unit);
    ~PXAUNodeDescriptor() override;

    const std::shared_ptr<VLAUDescriptor>& auDescriptor() const { return m_unit; }

    std::string name() const override;
    std::string vendor() const override { return m_unit->vendor(); }
    std::string uid() const override { return m_unit->uid(); }
    std::string overview() const override;
    // Asked again until the unit's configuration is known.
    bool hasCustomUI() const override;
    bool valid() const override { return m_unit->validOnDisk(); }
    bool isBuiltin() const override { return false; }
    // The user's "Library/Audio/Presets" / vendor / unit name.
    std::optional<std::filesystem::path> userPresetsURL() const override;
    std::string presetExtension() const override { return "aupreset"; }
    bool isKindOf(const PXNodeDescriptor& other) const override { return dynamic_cast<const PXAUNodeDescriptor*>(&other) != nullptr; }

    // The units of `sortedUnits` that are valid on disk and not deny-listed, in their order.
    static std::vector<std::shared_ptr<PXNodeDescriptor>> availableNodes(const std::vector<std::shared_ptr<VLAUDescriptor>>& sortedUnits);
    // None for an empty uid or one not of the Audio Unit form; a unit that is
    // not installed gives a descriptor that is not valid.
    static std::shared_ptr<PXAUNodeDescriptor> descriptorWithUID(const std::string& uid);
    static std::shared_ptr<PXAUNodeDescriptor> descriptorWithAUDescriptor(const std::shared_ptr<VLAUDescriptor>& unit);
    static std::shared_ptr<QXInfo> _infoForUID(const std::string& uid);

private:
    std::shared_ptr<VLAUDescriptor> m_unit;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_validityObserver;
    mutable std::optional<bool> m_hasCustomUI;
};
