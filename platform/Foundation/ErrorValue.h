// platform::foundation::ErrorValue: an error as a value: domain, code and a user-info dictionary.
#pragma once

#include "platform/Foundation/Error.h"
#include "platform/Foundation/Value.h"

#include <cstdint>
#include <string>

namespace platform::foundation {

class Dictionary;

// The readable message lives in the user info under kLocalizedDescriptionKey,
// as the platform keeps it, so archives that carry the user info carry the
// message too.
class ErrorValue {
public:
    static constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";

    ErrorValue(std::string domain, int64_t code);
    // `userInfo` must be a dictionary or null (no user info).
    ErrorValue(std::string domain, int64_t code, Value userInfo);
    // The message, when not empty, becomes the localized description.
    explicit ErrorValue(const Error& error);

    const std::string& domain() const { return m_domain; }
    int64_t code() const { return m_code; }
    // Nothing when the error has no user info.
    const Dictionary* userInfo() const;
    const Value& userInfoValue() const { return m_userInfo; }
    // The localized description, or the platform's stock text
    // "The operation couldn’t be completed. (<domain> error <code>.)".
    std::string message() const;
    Error toError() const { return Error{m_domain, m_code, message()}; }

    // Error Domain=<domain> Code=<code> "<message>" UserInfo={...}
    std::string description() const;

    bool operator==(const ErrorValue& other) const;

private:
    std::string m_domain;
    int64_t m_code = 0;
    Value m_userInfo;
};

} // namespace platform::foundation
