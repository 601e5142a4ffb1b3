// platform::iokit::PowerAssertions: the power-management assertions the system keeps per process, as a scripted table.
#pragma once

// Linux keeps no per-process power assertions that other programs can list,
// so the table is filled by whoever stands for the system (a test, a tool):
// per pid the assertion records as the system hands them out, dictionaries
// with "AssertPID", "AssertionOnBehalfOfPID", "AssertType", "AssertName"
// and whatever else, kept as given, wrong types included. The query can be
// made to fail. Any thread.
//
//     PowerAssertions::setAssertions(412, {PowerAssertions::record(412, "PreventUserIdleSystemSleep", "com.apple.audio.AudioTap")});
//     auto answer = PowerAssertions::copyAssertionsByProcess();   // status 0, {412: [{...}]}

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Value.h"

namespace platform::iokit {

using IOReturn = int32_t;
inline constexpr IOReturn kIOReturnSuccess = 0;
inline constexpr IOReturn kIOReturnError = static_cast<IOReturn>(0xe00002bc);

class PowerAssertions {
public:
    struct Answer {
        IOReturn status = kIOReturnSuccess;
        // A dictionary from pid numbers to arrays of records; nothing when the query failed.
        std::optional<foundation::Value> assertionsByProcess;
    };

    // The system's call: the status, then every process's records.
    static Answer copyAssertionsByProcess();

    // Scripting. An empty array removes the pid.
    static void setAssertions(int32_t pid, foundation::Array records);
    // The whole answer as given, shapes the system would never send included.
    static void setRawAnswer(std::optional<foundation::Value> answer);
    // Every later query answers `status` with no dictionary; nothing ends that.
    static void setFailure(std::optional<IOReturn> status);
    // No records, no failure.
    static void reset();

    // A record with the keys the system uses; `onBehalfOf` only when given.
    static foundation::Value record(int32_t pid, std::string type, std::string name, std::optional<int32_t> onBehalfOf = std::nullopt);

    PowerAssertions() = delete;
};

} // namespace platform::iokit
