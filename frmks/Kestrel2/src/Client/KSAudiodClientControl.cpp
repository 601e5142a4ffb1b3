// KSAudiodClient: restarting the daemon and free-form control commands.
#include "KSAudiodClient.h"
#include "KSAudiodClientRequest.h"

#include "KSAudiodCall.h"
#include "KSAudiodServer.h"

#include "HDXError.h"
#include "NSData+HDX.h"
#include "ZLDebug.h"

#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/ErrorValue.h"

#include <chrono>

using platform::foundation::Dictionary;
using platform::foundation::Value;
using namespace std::chrono_literals;

namespace {

constexpr int kRestartChecks = 100;
constexpr auto kRestartCheckInterval = 100ms;

} // namespace

platform::Result<void> KSAudiodClient::restart()
{
    ZLLogf(ZLLogLevelNotice, "Requesting audiod restart...\n");
    int32_t previous = -1;
    auto reply = _performDataRPC([&](uint32_t port, void** data, uint32_t* count) {
        previous = processID();
        return KSAudiodServerRestart(port, data, count);
    });
    if (!reply) {
        KSAudiodLogFailure("restart: %@\n", reply.error());
        return reply.error();
    }
    // The new daemon arrives through the status evaluation its "restarted" notice
    // starts; the request lock is not held meanwhile, so that it can run.
    for (int check = 0; check < kRestartChecks; ++check) {
        int32_t current = processID();
        if (current > 0 && current != previous && isConnected()) {
            // The evaluation that connected goes on to link meters and taps
            // again under the request lock: the restart is done once it is.
            m_requestLock.execute([] { });
            return {};
        }
        platform::dispatch::sleepFor(kRestartCheckInterval);
    }
    platform::Error failed = hdx_errorWithString("audiod restart failed");
    KSAudiodLogFailure("restart: %@\n", failed);
    return failed;
}

Dictionary KSAudiodClient::control(const Dictionary& command)
{
    auto failure = [](const platform::Error& error) {
        return Dictionary {{"error", Value(platform::foundation::ErrorValue(error))}};
    };
    auto archived = KSAudiodArchiveBody(command);
    if (!archived)
        return failure(archived.error());
    std::vector<uint8_t> data;
    auto framed = _performRPC([&](uint32_t port) {
        void* reply = nullptr;
        uint32_t count = 0;
        int32_t code = KSAudiodServerControl(port, archived.value().data(), uint32_t(archived.value().size()), &reply, &count);
        if (code == 0)
            data = KSAudiodTakeReplyData(reply, count);
        return code;
    });
    if (!framed)
        return failure(framed.error());
    if (data.empty())
        return failure(hdx_errorWithString("server failure"));
    // The daemon's own "error" stays inside the reply, for the caller to read.
    auto reply = hdx_unarchiveDictionary(data);
    return reply ? reply.value() : failure(reply.error());
}
