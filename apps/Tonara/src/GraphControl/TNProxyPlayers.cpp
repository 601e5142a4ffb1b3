/*
 * Puts a recording step in front of the helpers' table: a start or synchronise call is noted under
 * a mutex first and only then handed on, so a planted failure ends it before the table is reached.
 * The same recording keeps the latest termination handler, which can be run later to imitate a
 * helper that ended. Addresses come from a device's uids alone and need none of this state.
 */
#include "TNProxyPlayers.h"

#include <mutex>
#include <optional>

#include <unistd.h>

#include "HDXDevice.h"
#include "TNGraphConfigFingerprint.h"
#include "TNGraphIdentifiers.h"
#include "TNProxyPlayerProcess.h"

namespace {

struct Recording {
    std::mutex mutex;
    std::vector<TNProxyPlayerCall> calls;           // Guarded by mutex.
    std::optional<platform::Error> nextFailure;     // Guarded by mutex.
    TNProxyPlayerTerminationHandler lastHandler;    // Guarded by mutex.
};

Recording& recording()
{
    // Allocated once and never freed, so it stays usable while other static objects are destroyed
    // at exit.
    static auto* made = new Recording();
    return *made;
}

platform::Result<void> record(TNProxyPlayerCall::Kind kind, const std::vector<TNProxyPlayerRequest>& requests,
    TNProxyPlayerTerminationHandler handler)
{
    auto& table = recording();
    std::lock_guard lock(table.mutex);
    // A planted failure is used up by one call, and that call leaves neither an entry nor a
    // handler behind.
    if (table.nextFailure) {
        platform::Error error = *table.nextFailure;
        table.nextFailure.reset();
        return error;
    }
    table.calls.push_back({kind, requests});
    table.lastHandler = std::move(handler);
    return {};
}

} // namespace

std::string proxyPlayerAddress(const HDXDevice& playerDevice)
{
    return "graph://" + proxyGraphUID(playerDevice) + "/" + proxyReceiverNodeUID(playerDevice);
}

platform::Result<void> startProxyPlayers(
    const std::vector<TNProxyPlayerRequest>& requests, TNProxyPlayerTerminationHandler terminationHandler)
{
    if (auto recorded = record(TNProxyPlayerCall::Kind::Start, requests, terminationHandler); !recorded)
        return recorded;
    return startProxyPlayerProcesses(requests, std::move(terminationHandler));
}

platform::Result<void> syncProxyPlayers(
    const std::vector<TNProxyPlayerRequest>& requests, TNProxyPlayerTerminationHandler terminationHandler)
{
    if (auto recorded = record(TNProxyPlayerCall::Kind::Sync, requests, terminationHandler); !recorded)
        return recorded;
    return syncProxyPlayerProcessesTable(requests, std::move(terminationHandler));
}

std::vector<TNProxyPlayerCall> TNProxyPlayerRecordedCalls()
{
    auto& table = recording();
    std::lock_guard lock(table.mutex);
    return table.calls;
}

void TNProxyPlayerClearRecording()
{
    auto& table = recording();
    std::lock_guard lock(table.mutex);
    table.calls.clear();
    table.nextFailure.reset();
    table.lastHandler = nullptr;
}

void TNProxyPlayerFailNext(platform::Error error)
{
    auto& table = recording();
    std::lock_guard lock(table.mutex);
    table.nextFailure = std::move(error);
}

void TNProxyPlayerEndOne()
{
    // Copied out and run after the lock is released: a handler that starts or synchronises again
    // would lock the same mutex in record().
    TNProxyPlayerTerminationHandler handler;
    {
        auto& table = recording();
        std::lock_guard lock(table.mutex);
        handler = table.lastHandler;
    }
    if (handler)
        handler();
}
