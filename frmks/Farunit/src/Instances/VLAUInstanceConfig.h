// VLAUInstanceConfig: which unit an instance holds, under which identity, in this process or in a host.
#pragma once

// Fixed at creation except the preferred host service label. Any thread.

#include "VLAUDescriptor.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

class VLAUInstanceConfig {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // A new UUID text as the uid, in process, no live parameters.
    static std::shared_ptr<VLAUInstanceConfig> initWithDescriptor(std::shared_ptr<VLAUDescriptor> descriptor);
    // No uid: a new UUID text.
    static std::shared_ptr<VLAUInstanceConfig> initWithDescriptor(std::shared_ptr<VLAUDescriptor> descriptor,
        std::optional<std::string> uid, bool inProcess, bool liveParameters = false);

    VLAUInstanceConfig(PassKey, std::shared_ptr<VLAUDescriptor> descriptor, std::string uid, bool inProcess,
        bool liveParameters);

    const std::shared_ptr<VLAUDescriptor>& descriptor() const { return m_descriptor; }
    const std::string& uid() const { return m_uid; }
    bool inProcess() const { return m_inProcess; }
    bool liveParameters() const { return m_liveParameters; }
    std::optional<std::string> hostServiceLabel() const;
    void setHostServiceLabel(std::optional<std::string> label);

private:
    const std::shared_ptr<VLAUDescriptor> m_descriptor;
    const std::string m_uid;
    const bool m_inProcess;
    const bool m_liveParameters;
    mutable std::mutex m_mutex;
    std::optional<std::string> m_hostServiceLabel;  // Guarded by m_mutex.
};
