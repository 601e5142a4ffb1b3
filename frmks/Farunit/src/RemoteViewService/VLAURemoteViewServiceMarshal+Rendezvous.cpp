// VLAURemoteViewServiceMarshal+Rendezvous: what the marshal tells the host of the windows its guest opens beside its
// main one, once the host took them.
#include "VLAURemoteViewServiceMarshal.h"

#include "VLAURemoteViewCoding.h"

using platform::foundation::Value;

// A fence of the window's own remote views would travel with a frame; this
// platform has none to give, so a frame always travels alone.
void VLAURemoteViewServiceMarshal::endRendezvousWindow(const std::string& identifier)
{
    if (!m_invalidated)
        sendToHost("serviceEndsRendezvousWindow:", {Value(identifier)});
}

void VLAURemoteViewServiceMarshal::rendezvousWindowDidChangeFrame(const std::string& identifier, CGRect frame)
{
    if (!m_invalidated)
        sendToHost("serviceRendezvousWindow:didChangeFrame:fence:",
            {Value(identifier), VLAURemoteViewEncodeRect(frame), Value()});
}

void VLAURemoteViewServiceMarshal::rendezvousWindowDidChangeProperties(const std::string& identifier,
    const platform::foundation::Dictionary& properties)
{
    if (!m_invalidated)
        sendToHost("serviceRendezvousWindow:didChangeProperties:", {Value(identifier), Value(properties)});
}

void VLAURemoteViewServiceMarshal::rendezvousWindowWantsKey(const std::string& identifier)
{
    if (!m_invalidated)
        sendToHost("serviceRendezvousWindowWantsKey:", {Value(identifier)});
}

void VLAURemoteViewServiceMarshal::rendezvousWindowWantsDrag(const std::string& identifier, CGPoint screenPoint)
{
    if (!m_invalidated)
        sendToHost("serviceRendezvousWindow:wantsDragFromScreenPoint:",
            {Value(identifier), VLAURemoteViewEncodePoint(screenPoint)});
}

void VLAURemoteViewServiceMarshal::rendezvousWindowDidChangeModalSession(const std::string& identifier, bool runs)
{
    if (!m_invalidated)
        sendToHost("serviceRendezvousWindow:didChangeModalSession:", {Value(identifier), Value(runs)});
}
