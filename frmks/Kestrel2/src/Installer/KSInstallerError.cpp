// KSInstallerError: to and from the platform's error values.
#include "KSInstallerError.h"

#include "platform/Foundation/Dictionary.h"

using platform::foundation::Dictionary;
using platform::foundation::ErrorValue;
using platform::foundation::Value;

// Builds the installer's errors and carries them through the platform's ErrorValue and back. The
// factories start from the struct's defaults and override what differs, while the two conversions
// move the optional texts and the display flag through the user-info dictionary. Absent fields are
// left out when writing and stay at their defaults when reading.
KSInstallerError KSInstallerError::failed(std::string description)
{
    KSInstallerError error;
    error.description = std::move(description);
    error.displayAsIs = true;
    return error;
}

KSInstallerError KSInstallerError::blocked(std::string description, std::string suggestion, std::string blocker)
{
    // Starting from failed() keeps the text shown as written; the code then changes from -1 to 2
    // while the domain stays KSErrorDomain.
    KSInstallerError error = failed(std::move(description));
    error.code = KSErrorBlocked;
    error.recoverySuggestion = std::move(suggestion);
    error.blockerDescription = std::move(blocker);
    return error;
}

KSInstallerError KSInstallerError::cancelled()
{
    // The description stays empty and displayAsIs false, since isCancellation() looks at domain
    // and code alone.
    KSInstallerError error;
    error.domain = KSOSStatusErrorDomain;
    error.code = KSErrorCancelled;
    return error;
}

ErrorValue KSInstallerError::errorValue() const
{
    Dictionary info;
    if (!description.empty())
        info.set(ErrorValue::kLocalizedDescriptionKey, description);
    if (recoverySuggestion)
        info.set(KSLocalizedRecoverySuggestionKey, *recoverySuggestion);
    if (displayAsIs)
        info.set(KSDisplayErrorAsIsKey, true);
    if (blockerDescription)
        info.set(KSBlockerDescriptionKey, *blockerDescription);
    return ErrorValue(domain, code, Value(std::move(info)));
}

KSInstallerError KSInstallerError::fromErrorValue(const ErrorValue& value)
{
    KSInstallerError error;
    error.domain = value.domain();
    error.code = value.code();
    error.description = value.message();
    if (const Dictionary* info = value.userInfo()) {
        // A value that isn't a string is ignored, which leaves the suggestion unset rather than
        // empty.
        if (const Value* suggestion = info->find(KSLocalizedRecoverySuggestionKey); suggestion && suggestion->string())
            error.recoverySuggestion = *suggestion->string();
        // Either spelling can set the flag and neither can clear it: false under one key and true
        // under the other gives true. A missing or non-boolean value counts as false.
        for (const char* key : {KSDisplayErrorAsIsKey, KSDisplayErrorAsIsToolKey}) {
            if (const Value* flag = info->find(key); flag && flag->boolValue().value_or(false))
                error.displayAsIs = true;
        }
        if (const Value* blocker = info->find(KSBlockerDescriptionKey); blocker && blocker->string())
            error.blockerDescription = *blocker->string();
    }
    return error;
}
