// KSAudiodClient: capture and microphone authorisation, and the access request the daemon answers later.
#include "KSAudiodClient.h"
#include "KSAudiodClientRequest.h"

#include "KSAudiodServer.h"

#include "HDXDispatch.h"
#include "HDXError.h"

#include "platform/Mach/Mach.h"

#include <cstring>

using platform::foundation::Dictionary;
using platform::foundation::Value;
namespace mach = platform::mach;

namespace {

platform::Result<void> checkService(const std::string& service)
{
    if (service != KSAudiodServiceAudioCapture && service != KSAudiodServiceMicrophone)
        return hdx_errorWithString("service not valid");
    return {};
}

// The answer: a header and one 32-bit value whose low byte is the verdict.
constexpr uint32_t kAnswerBufferSize = 36;
constexpr size_t kVerdictOffset = 24;

} // namespace

platform::Result<Value> KSAudiodClient::getAuthorizationStatus(const std::string& service)
{
    auto status = [&]() -> platform::Result<Value> {
        if (auto checked = checkService(service); !checked)
            return checked.error();
        auto reply = KSAudiodSendArchive(*this, KSAudiodServerGetAuthorizationStatus, Dictionary {{"service", service}});
        if (!reply)
            return reply.error();
        const Value* value = reply.value().find("status");
        if (!value)
            return hdx_errorWithString("reply not valid");
        return *value;
    }();
    if (!status)
        KSAudiodLogFailure("getAuthorizationStatus: %@\n", status.error());
    return status;
}

platform::Result<void> KSAudiodClient::requestAccess(const std::string& service, std::function<void(bool)> handler)
{
    mach::PortName answer = mach::MACH_PORT_NULL;
    auto requested = [&]() -> platform::Result<void> {
        if (auto checked = checkService(service); !checked)
            return checked;
        if (!handler)
            return hdx_errorWithString("handler not valid");
        // The same words as a request the kernel refused: the daemon may well be there.
        if (mach::KernReturn code = mach::allocate(mach::Right::Receive, &answer); code != mach::KERN_SUCCESS)
            return KSAudiodUnavailableError(code);
        auto archived = KSAudiodArchiveBody(Dictionary {{"service", service}});
        if (!archived)
            return archived.error();
        return KSAudiodSucceeded(_performDataRPC([&](uint32_t server, void** reply, uint32_t* count) {
            return KSAudiodServerRequestAccess(
                server, archived.value().data(), uint32_t(archived.value().size()), answer, reply, count);
        }));
    }();
    if (!requested) {
        // The handler is never called for a request the daemon did not take.
        if (mach::isValidName(answer))
            (void)mach::modRefs(answer, mach::Right::Receive, -1);
        KSAudiodLogFailure("requestAccess: %@\n", requested.error());
        return requested;
    }
    // One message answers, whenever the user does; a daemon that dies first
    // destroys its right, whose notice reads as a refusal.
    HDXDispatchAsync([answer, handler = std::move(handler)] {
        alignas(8) uint8_t buffer[kAnswerBufferSize + mach::kMaximumTrailerSize] = {};
        auto* header = reinterpret_cast<mach::MessageHeader*>(buffer);
        mach::KernReturn status = mach::receive(header, kAnswerBufferSize + mach::kMinimumTrailerSize, answer, mach::kWaitForever);
        (void)mach::modRefs(answer, mach::Right::Receive, -1);
        handler(status == mach::MACH_MSG_SUCCESS && buffer[kVerdictOffset] != 0);
    });
    return {};
}
