// VLAUReceiveWorkgroup: the render workgroup a receiving thread joins when the sender hands one over.
#pragma once

#include "VLAUAudioMessages.h"

#include "platform/Mach/MachTypes.h"
#include "platform/System/WorkGroup.h"

#include <memory>
#include <string>

// A workgroup crosses as a send right to a port that stands for it
// (VLAUMakeWorkgroupPort). Only workgroups of this process can be joined:
// Linux has no way to join another process's.
platform::mach::PortName VLAUMakeWorkgroupPort(const std::shared_ptr<platform::system::WorkGroup>& workgroup);
// The workgroup behind a received right; null for any other port.
std::shared_ptr<platform::system::WorkGroup> VLAUWorkgroupForPort(platform::mach::PortName port);

// One thread's membership. Used by that thread only.
class VLAUReceiveWorkgroup {
public:
    ~VLAUReceiveWorkgroup();
    // Leaves the current workgroup, then joins the message's, if any; gives
    // up the message's right.
    void handleMessage(const VLAUWorkgroupMessage& message, const std::string& portName);
    void leaveForPort(const std::string& portName);
    const std::shared_ptr<platform::system::WorkGroup>& workgroup() const { return m_workgroup; }

private:
    std::shared_ptr<platform::system::WorkGroup> m_workgroup;
    platform::system::WorkGroup::JoinToken m_joinToken;
};
