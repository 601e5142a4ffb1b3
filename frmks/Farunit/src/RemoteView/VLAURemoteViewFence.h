// VLAURemoteViewFence: a fence's send right as it travels inside a remote-view message.
#pragma once

#include "platform/Mach/MachTypes.h"
#include "platform/XPC/XPCTypes.h"

#include <memory>

// The right is released exactly once: when the fence is told to forget it,
// or when the last copy of the fence goes. Any thread.
class VLAURemoteViewFence {
public:
    // A fence when fences are offered and the argument carries a right; else null.
    static std::shared_ptr<VLAURemoteViewFence> fromArgument(const platform::xpc::Argument& argument);
    // Takes over one reference of `sendRight`; null for 0 and dead names.
    static std::shared_ptr<VLAURemoteViewFence> wrapSendRight(platform::mach::PortName sendRight);

    platform::mach::PortName sendRight() const { return m_right.port(); }
    platform::xpc::Argument argument() const { return m_right; }
    void forgetSendRight() { m_right = platform::xpc::Endpoint(); }

    explicit VLAURemoteViewFence(platform::xpc::Endpoint right) : m_right(std::move(right)) { }

private:
    platform::xpc::Endpoint m_right;
};

// Joins a fence another process made: this process's next commit reports on it.
void VLAURemoteViewJoinFence(const VLAURemoteViewFence& fence);
