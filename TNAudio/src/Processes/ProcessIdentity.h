// ProcessIdentity: one incarnation of a process, its pid with its start time, so a reused pid is a new identity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// A plain value. An identity whose start time is zero names a process that
// no longer exists (its start could not be read).
struct ProcessIdentity {
    int32_t pid = 0;
    int64_t startSeconds = 0;
    int32_t startMicroseconds = 0;

    bool isGone() const { return startSeconds == 0 && startMicroseconds == 0; }
    // "pid@seconds.microseconds", as diagnostic lines show it.
    std::string description() const;

    bool operator==(const ProcessIdentity&) const = default;
};

template<>
struct std::hash<ProcessIdentity> {
    size_t operator()(const ProcessIdentity& identity) const noexcept
    {
        size_t hash = std::hash<int32_t>{}(identity.pid);
        hash = hash * 1000003u ^ std::hash<int64_t>{}(identity.startSeconds);
        return hash * 1000003u ^ std::hash<int32_t>{}(identity.startMicroseconds);
    }
};
