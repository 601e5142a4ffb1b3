// ProcessStates: the audio client processes of the simulated audio system, as the daemon reports them.
#pragma once

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"
#include "platform/Mach/MachTypes.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace orbaudiod {

// Reads the HAL's process objects of this process's simulated audio system
// at each request, each with the devices it plays or records on now ("ad"),
// and tells every registered notifier port when the process list, any
// process's state or the set of processes left out changes. Any thread.
class ProcessStates {
public:
    ProcessStates();
    ~ProcessStates();

    // 4853: {"states": one archive per process not excluded}; an error while the audio system does not answer.
    [[nodiscard]] platform::Result<platform::foundation::Dictionary> states() const;
    // 4852: keeps the send right; a message goes to it at each change.
    void addNotifier(platform::mach::PortName port);
    // 4851: {"prefs": process-reference texts} replaces the excluded set.
    [[nodiscard]] platform::Result<platform::foundation::Dictionary> exclude(const platform::foundation::Dictionary& body);

private:
    // Shared with the HAL listener, which may outlive this object on a HAL that is no longer current.
    struct Notifiers {
        std::mutex lock;
        std::vector<platform::mach::PortName> ports; // Guarded by lock.
        void signal();
    };

    struct Watch;

    const std::shared_ptr<Notifiers> m_notifiers = std::make_shared<Notifiers>();
    const std::shared_ptr<Watch> m_watch;
    mutable std::mutex m_lock;
    std::set<std::string> m_excluded; // Guarded by m_lock.
    std::shared_ptr<void> m_listening;
    std::shared_ptr<void> m_restartListening;
};

} // namespace orbaudiod
