// HDXRecordArchive: what the archived records of captures, meters and taps share: the versioned opening, counts, checked setters, copies.
#pragma once

#include "ZLDebug.h"

#include "platform/Foundation/Check.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The dictionary of an archive whose "vn" is 1; otherwise "archive not valid"
// or "version not valid" (HDXErrorDomain).
[[nodiscard]] platform::Result<const platform::foundation::Dictionary*> HDXOpenRecordArchive(
    const platform::foundation::Value* archive);

// A count an archive holds: a number with a whole value from 0 to `maximum`.
// A fraction, a negative number or one past `maximum` is no count: it is not
// cut down to 32 bits or rounded into range.
std::optional<uint32_t> HDXArchivedCount(const platform::foundation::Value* value, uint32_t maximum);

// A uid as records keep it: a non-empty text.
bool HDXIsRecordUIDValid(const platform::foundation::Value* value);

// Stores `value` when `isValid` accepts it; otherwise logs `refusal` (a whole
// line) at ERROR and keeps the old value.
template<typename T, typename Given, typename Predicate>
void HDXSetValidated(T& field, Given&& value, Predicate&& isValid, std::string_view refusal)
{
    if (!isValid(value)) {
        ZLLogf(ZLLogLevelError, "%@", refusal);
        return;
    }
    field = T(std::forward<Given>(value));
}

// Sets a record's uid unless it is empty, which logs "UID not valid".
void HDXSetRecordUID(std::string& field, std::string_view uid);

// A record read back from its own archive, so that nothing is shared with the original.
template<typename Record>
Record HDXCopyThroughArchive(const Record& record)
{
    platform::foundation::Value archived(record.archive());
    auto copy = Record::initWithArchive(&archived);
    platform::check(copy.ok(), "a record reads its own archive");
    return std::move(copy.value());
}
