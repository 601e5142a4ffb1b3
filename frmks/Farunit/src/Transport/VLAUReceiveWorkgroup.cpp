// VLAUReceiveWorkgroup: joining and leaving the sender's render workgroup.
#include "VLAUReceiveWorkgroup.h"

#include "VLAUDebugLog.h"

#include "platform/Foundation/Format.h"
#include "platform/Mach/Mach.h"

#include <cerrno>
#include <map>
#include <mutex>

namespace mach = platform::mach;
using platform::foundation::format;
using platform::system::WorkGroup;

namespace {

struct Registry {
    std::mutex mutex;
    // Weak references, so an entry does not keep its workgroup alive.
    std::map<mach::PortName, std::weak_ptr<WorkGroup>> ports; // Receive rights kept here, by name.
};

Registry& registry()
{
    // Never deleted, so the registry stays usable while other static objects are destroyed at
    // exit.
    static auto& shared = *new Registry;
    return shared;
}

} // namespace

// The returned name holds both a receive and a send right. Null means there was no workgroup or a
// Mach call failed.
mach::PortName VLAUMakeWorkgroupPort(const std::shared_ptr<WorkGroup>& workgroup)
{
    mach::PortName port = mach::MACH_PORT_NULL;
    if (!workgroup || mach::allocate(mach::Right::Receive, &port) != mach::KERN_SUCCESS)
        return mach::MACH_PORT_NULL;
    if (mach::insertRight(port, port, mach::MACH_MSG_TYPE_MAKE_SEND) != mach::KERN_SUCCESS) {
        (void)mach::modRefs(port, mach::Right::Receive, -1);
        return mach::MACH_PORT_NULL;
    }
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    shared.ports[port] = workgroup;
    return port;
}

// Finds only workgroups registered in this process, and returns null once the workgroup itself is
// gone.
std::shared_ptr<WorkGroup> VLAUWorkgroupForPort(mach::PortName port)
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    auto found = shared.ports.find(port);
    return found == shared.ports.end() ? nullptr : found->second.lock();
}

VLAUReceiveWorkgroup::~VLAUReceiveWorkgroup()
{
    if (m_workgroup)
        m_workgroup->leave(m_joinToken);
}

void VLAUReceiveWorkgroup::handleMessage(const VLAUWorkgroupMessage& message, const std::string& portName)
{
    const mach::PortName port = message.workgroup.name;
    // The old workgroup is left first because m_joinToken has room for one membership. A message
    // with a null port therefore just means leave.
    leaveForPort(portName);
    if (port == mach::MACH_PORT_NULL)
        return;
    if (port == mach::MACH_PORT_DEAD)
        return;
    auto workgroup = VLAUWorkgroupForPort(port);
    if (!workgroup) {
        VLAUDebugLog(format("os_workgroup_create_with_port failed for %@ (%d)", portName, ENOTSUP));
    } else if (int status = workgroup->join(&m_joinToken); status != 0) {
        VLAUDebugLog(format("os_workgroup_join failed for %@ (%d)", portName, status));
    } else {
        // Stored only after a successful join, so leave() is not called with a token that no join
        // filled in.
        m_workgroup = std::move(workgroup);
        VLAUDebugLog(format("Joined render workgroup for %@", portName));
    }
    (void)mach::deallocate(port);
}

void VLAUReceiveWorkgroup::leaveForPort(const std::string& portName)
{
    if (!m_workgroup)
        return;
    m_workgroup->leave(m_joinToken);
    // Emptying the pointer keeps the destructor from leaving a second time.
    m_workgroup.reset();
    VLAUDebugLog(format("Left render workgroup for %@", portName));
}
