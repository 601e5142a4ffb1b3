// ReceivedMessage: the walk over a received message's rights and memory that gives them back.
#include "platform/Mach/ReceivedMessage.h"

#include "platform/Mach/Mach.h"
#include "platform/Mach/MessageLayout.h"

#include <algorithm>
#include <cstring>

namespace platform::mach {

// Copies the header, then the port and out-of-line memory descriptors, out of the raw bytes and
// releases what they name; results are ignored, so one failed release does not stop the rest.
void destroyReceivedMessage(std::span<const std::byte> message)
{
    if (message.size() < sizeof(MessageHeader))
        return;
    // Copied rather than cast, since a byte span promises no alignment.
    MessageHeader header;
    std::memcpy(&header, message.data(), sizeof header);
    if (isValidName(header.remotePort))
        (void)deallocate(header.remotePort);
    if (!(header.bits & MACH_MSGH_BITS_COMPLEX))
        return;
    DescriptorViews views;
    // The smaller size wins: with 100 bytes received and a header claiming 400, the walk stays
    // within 100; with those swapped, the 300 bytes behind the message are not read as
    // descriptors.
    auto found = messageDescriptors(message.first(std::min<size_t>(message.size(), header.size)), views);
    if (!found)
        return;
    for (const DescriptorView& view : *found) {
        if (view.type == MACH_MSG_PORT_DESCRIPTOR) {
            PortDescriptor port;
            std::memcpy(&port, message.data() + view.offset, sizeof port);
            if (!isValidName(port.name))
                continue;
            // Deallocating a name drops a send, send-once or dead-name reference but never a
            // receive right, which goes only by lowering its own count.
            if (port.disposition == MACH_MSG_TYPE_PORT_RECEIVE)
                (void)modRefs(port.name, Right::Receive, -1);
            else
                (void)deallocate(port.name);
        } else if (view.type == MACH_MSG_OOL_DESCRIPTOR || view.type == MACH_MSG_OOL_VOLATILE_DESCRIPTOR) {
            OOLDescriptor memory;
            std::memcpy(&memory, message.data() + view.offset, sizeof memory);
            // A null address or zero size has no mapping to give back.
            if (memory.address && memory.size)
                (void)vmDeallocate(reinterpret_cast<void*>(uintptr_t(memory.address)), memory.size);
        }
    }
}

} // namespace platform::mach
