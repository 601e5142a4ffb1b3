// VLAURemoteViewFence: wrapping, carrying and joining fences.
#include "VLAURemoteViewFence.h"

#include "VLAURemoteViewInterface.h"

#include "platform/QuartzCore/FenceSupport.h"

std::shared_ptr<VLAURemoteViewFence> VLAURemoteViewFence::fromArgument(const platform::xpc::Argument& argument)
{
    const auto* endpoint = std::get_if<platform::xpc::Endpoint>(&argument);
    if (!endpoint || !endpoint->isValid() || !VLAURemoteViewInterface::fencesAvailable())
        return nullptr;
    return std::make_shared<VLAURemoteViewFence>(*endpoint);
}

std::shared_ptr<VLAURemoteViewFence> VLAURemoteViewFence::wrapSendRight(platform::mach::PortName sendRight)
{
    if (!platform::mach::isValidName(sendRight))
        return nullptr;
    return std::make_shared<VLAURemoteViewFence>(platform::xpc::Endpoint::adopting(sendRight));
}

void VLAURemoteViewJoinFence(const VLAURemoteViewFence& fence)
{
    platform::quartz::FenceSupport::synchronizeOverPort(fence.sendRight());
}
