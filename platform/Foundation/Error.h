// platform::Error: an expected failure as a value (domain, code, readable message).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The readable message is what a user or a log sees; domain and code are what
// callers branch on. User-info dictionaries ride in foundation::Value's error
// kind, which wraps one of these.
struct Error {
    std::string domain;
    int64_t code = 0;
    std::string message;

    bool operator==(const Error&) const = default;
};

} // namespace platform
