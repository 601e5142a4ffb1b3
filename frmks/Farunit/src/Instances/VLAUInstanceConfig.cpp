// VLAUInstanceConfig: an instance's unit and identity.
#include "VLAUInstanceConfig.h"

#include "platform/Foundation/UUID.h"

// Builds the record that ties a unit's descriptor to an identity and its hosting choices. This
// short form picks a random identity, in-process use and no live parameters, and passes them to
// the full form. The host service label is set later, under a mutex.
std::shared_ptr<VLAUInstanceConfig> VLAUInstanceConfig::initWithDescriptor(std::shared_ptr<VLAUDescriptor> descriptor)
{
    return initWithDescriptor(std::move(descriptor), std::nullopt, true, false);
}

std::shared_ptr<VLAUInstanceConfig> VLAUInstanceConfig::initWithDescriptor(std::shared_ptr<VLAUDescriptor> descriptor,
    std::optional<std::string> uid, bool inProcess, bool liveParameters)
{
    // Only a missing uid gets a random UUID; an empty string is kept as the identity.
    std::string identity = uid ? std::move(*uid) : platform::foundation::UUID::random().uuidString();
    return std::make_shared<VLAUInstanceConfig>(PassKey(), std::move(descriptor), std::move(identity), inProcess,
        liveParameters);
}

VLAUInstanceConfig::VLAUInstanceConfig(PassKey, std::shared_ptr<VLAUDescriptor> descriptor, std::string uid,
    bool inProcess, bool liveParameters)
    : m_descriptor(std::move(descriptor))
    , m_uid(std::move(uid))
    , m_inProcess(inProcess)
    , m_liveParameters(liveParameters)
{
}

std::optional<std::string> VLAUInstanceConfig::hostServiceLabel() const
{
    std::lock_guard lock(m_mutex);
    // The label is copied under the lock, so a later change does not affect the caller's value.
    return m_hostServiceLabel;
}

void VLAUInstanceConfig::setHostServiceLabel(std::optional<std::string> label)
{
    std::lock_guard lock(m_mutex);
    m_hostServiceLabel = std::move(label);
}
