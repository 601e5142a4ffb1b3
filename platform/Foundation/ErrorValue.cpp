// platform::foundation::ErrorValue: messages from the user info and the platform's error text.
#include "platform/Foundation/ErrorValue.h"

#include "platform/Foundation/Check.h"

namespace platform::foundation {

ErrorValue::ErrorValue(std::string domain, int64_t code)
    : m_domain(std::move(domain))
    , m_code(code)
{
}

ErrorValue::ErrorValue(std::string domain, int64_t code, Value userInfo)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_userInfo(std::move(userInfo))
{
    // Tests the member, since the parameter has already been moved from. Any other kind of value
    // stops the process.
    platform::check(m_userInfo.isNull() || m_userInfo.isDictionary(), "ErrorValue user info is not a dictionary");
}

ErrorValue::ErrorValue(const Error& error)
    : m_domain(error.domain)
    , m_code(error.code)
{
    // An empty message leaves the user info null, so message() later builds the stock text instead
    // of returning an empty string.
    if (!error.message.empty())
        m_userInfo = Dictionary {{kLocalizedDescriptionKey, error.message}};
}

const Dictionary* ErrorValue::userInfo() const
{
    return m_userInfo.dictionary();
}

std::string ErrorValue::message() const
{
    // A description that is absent or not a string falls through to the stock text; domain D with
    // code 3 ends in "(D error 3.)".
    if (const Value* text = m_userInfo.find(kLocalizedDescriptionKey); text && text->isString())
        return *text->string();
    return "The operation couldn\u2019t be completed. (" + m_domain + " error " + std::to_string(m_code) + ".)";
}

std::string ErrorValue::description() const
{
    // The quoted part comes from message(), so it is filled even without user info. A localized
    // description in the user info appears twice: here and in the UserInfo list.
    std::string text = "Error Domain=" + m_domain + " Code=" + std::to_string(m_code) + " \"" + message() + "\"";
    if (const Dictionary* info = userInfo(); info && !info->empty()) {
        text += " UserInfo={";
        bool first = true;
        for (const auto& entry : *info) {
            text += first ? "" : ", ";
            text += entry.key.description() + "=" + entry.value.description();
            first = false;
        }
        text += "}";
    }
    return text;
}

bool ErrorValue::operator==(const ErrorValue& other) const
{
    return m_domain == other.m_domain && m_code == other.m_code && m_userInfo == other.m_userInfo;
}

} // namespace platform::foundation
