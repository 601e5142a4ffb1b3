// KSAudiodCall: send, receive, check and clean up.
#include "KSAudiodCall.h"

#include "platform/Mach/Mach.h"
#include "platform/Mach/ReceivedMessage.h"

#include <cstring>

using namespace platform::mach;

namespace {

// The reply time-out of calls made with the current options on this thread.
thread_local Timeout t_replyDeadline = kWaitForever;

// The reply port of this thread's calls that wait for their reply for ever.
// It is not the thread's shared reply port: another exchange of the thread that
// gave up waiting may leave its answer there, and a call of the same routine
// would take it for its own. Only these calls send with this port, and each
// takes its reply before the next is sent, so whatever arrives on it is the
// answer to the call that waits.
struct CallReplyPort {
    PortName name = MACH_PORT_NULL;
    ~CallReplyPort()
    {
        if (name != MACH_PORT_NULL)
            (void)modRefs(name, Right::Receive, -1);
    }
};

thread_local CallReplyPort t_callReplyPort;

uint32_t replySize(KSReplyLayout layout)
{
    switch (layout) {
    case KSReplyLayout::Status:
        return sizeof(KSReplyP0);
    case KSReplyLayout::Data:
        return sizeof(KSReplyP1);
    case KSReplyLayout::IntegerAndData:
        return sizeof(KSReplyP2);
    case KSReplyLayout::Integer:
        return sizeof(KSReplyP3);
    case KSReplyLayout::DataThenPort:
        return sizeof(KSReplyP4);
    case KSReplyLayout::PortThenData:
        return sizeof(KSReplyP5);
    case KSReplyLayout::Port:
        return sizeof(KSReplyP6);
    }
    return sizeof(KSReplyP0);
}

} // namespace

KSAudiodCallOptions KSAudiodCallOptions::current()
{
    KSAudiodCallOptions options;
    if (t_replyDeadline) {
        options.receiveTimeout = t_replyDeadline;
        options.ownReplyPort = true;
    }
    return options;
}

KSAudiodReplyDeadline::KSAudiodReplyDeadline(std::chrono::nanoseconds timeout)
    : m_previous(t_replyDeadline)
{
    t_replyDeadline = timeout;
}

KSAudiodReplyDeadline::~KSAudiodReplyDeadline()
{
    t_replyDeadline = m_previous;
}

int32_t KSAudiodCall(
    KSMessageHeader& request, KSReplyLayout layout, KSReplyValues& values, const KSAudiodCallOptions& options)
{
    // A call that may stop waiting leaves its late reply on a port destroyed with it.
    bool ownReplyPort = options.ownReplyPort || options.receiveTimeout != kWaitForever;
    PortName replyPort = MACH_PORT_NULL;
    if (ownReplyPort) {
        if (KernReturn status = allocate(Right::Receive, &replyPort); status != KERN_SUCCESS)
            return status;
    } else {
        if (t_callReplyPort.name == MACH_PORT_NULL) {
            if (KernReturn status = allocate(Right::Receive, &t_callReplyPort.name); status != KERN_SUCCESS) {
                t_callReplyPort.name = MACH_PORT_NULL;
                return status;
            }
        }
        replyPort = t_callReplyPort.name;
    }
    auto releaseReplyPort = [&] {
        if (ownReplyPort)
            (void)modRefs(replyPort, Right::Receive, -1);
    };

    request.bits = (request.bits & kKSMessageComplex) | kKSRequestBits;
    request.localPort = replyPort;
    request.voucherPort = MACH_PORT_NULL;
    int32_t requestID = request.id;
    if (KernReturn status = send(&request, options.sendTimeout); status != MACH_MSG_SUCCESS) {
        releaseReplyPort();
        return status;
    }

    alignas(8) uint8_t buffer[sizeof(KSTapReply5100) + kMaximumTrailerSize] = {};
    auto* header = reinterpret_cast<MessageHeader*>(buffer);
    KernReturn status
        = receive(header, replySize(layout) + kMinimumTrailerSize, replyPort, options.receiveTimeout);
    releaseReplyPort();
    if (status != MACH_MSG_SUCCESS)
        return status;

    auto reply = std::span<const uint8_t>(buffer, std::min<size_t>(header->size, sizeof(buffer)));
    int32_t result = KSAudiodCheckReply(reply, requestID, layout, values);
    if (result != 0)
        KSAudiodDestroyReceived(reply);
    return result;
}

void KSAudiodDestroyReceived(std::span<const uint8_t> message)
{
    platform::mach::destroyReceivedMessage(std::as_bytes(message));
}

std::vector<uint8_t> KSAudiodTakeReplyData(void* address, uint32_t size)
{
    if (!address || !size)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(address);
    std::vector<uint8_t> data(bytes, bytes + size);
    (void)vmDeallocate(address, size);
    return data;
}
