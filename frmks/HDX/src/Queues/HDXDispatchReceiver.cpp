// HDXDispatchReceiver: serves a Mach receive right on an HDXDispatchQueue's thread.
#include "HDXDispatchReceiver.h"

#include "platform/Foundation/Check.h"
#include "platform/Mach/Mach.h"


namespace mach = platform::mach;

// Ties Mach port rights to an object's lifetime: init() makes a port when it gets no valid name
// but is to own the receive right, handle() passes a message to the current handler, and the
// destructor gives back what the flags claim, including rights that came with a caller's port.
HDXDispatchReceiver::HDXDispatchReceiver(PassKey, mach::PortName port, uint32_t dealloc)
    : m_port(port), m_dealloc(dealloc)
{
}

std::shared_ptr<HDXDispatchReceiver> HDXDispatchReceiver::init(mach::PortName port, uint32_t dealloc)
{
    if (!mach::isValidName(port) && (dealloc & kOwnsReceiveRight)) {
        platform::check(mach::allocate(mach::Right::Receive, &port) == mach::KERN_SUCCESS, "a receiver's port");
        if (dealloc & kOwnsSendRight)
            platform::check(mach::insertRight(port, port, mach::MACH_MSG_TYPE_MAKE_SEND) == mach::KERN_SUCCESS,
                "a receiver's send right");
    }
    return std::make_shared<HDXDispatchReceiver>(PassKey{}, port, dealloc);
}

HDXDispatchReceiver::~HDXDispatchReceiver()
{
    // Send and receive rights to one port share a name on Mach, so each kind is released by its
    // own call.
    if (m_dealloc & kOwnsSendRight)
        (void)mach::deallocate(m_port);
    if (m_dealloc & kOwnsReceiveRight)
        (void)mach::modRefs(m_port, mach::Right::Receive, -1);
}

void HDXDispatchReceiver::handle(const mach::MessageHeader* message)
{
    if (auto handler = handlerToCall())
        (*handler)(shared_from_this(), message);
}
