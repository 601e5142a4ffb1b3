// HDXRecordArchive: what the archived records of captures, meters and taps share: the versioned opening, counts, checked setters, copies.
#include "HDXRecordArchive.h"

#include "HDXEndpointArchive.h"
#include "HDXError.h"
#include "NSObject+HDX.h"

#include <cmath>

using platform::foundation::Value;

// The dictionary returned belongs to the archive and is not a copy, so the archive must outlive
// its use. The kind is checked before anything is looked up in it.
platform::Result<const platform::foundation::Dictionary*> HDXOpenRecordArchive(const Value* archive)
{
    if (!hdx_isKindOfDictionary(archive))
        return hdx_errorWithString("archive not valid");
    const Value* version = archive->find("vn");
    if (!hdx_isKindOfNumber(version) || !(*version == Value(1)))
        return hdx_errorWithString("version not valid");
    return archive->dictionary();
}

std::optional<uint32_t> HDXArchivedCount(const Value* value, uint32_t maximum)
{
    if (!hdx_isKindOfNumber(value))
        return std::nullopt;
    const std::optional<double> number = value->doubleValue();
    // Written as !(x >= 0) so that NaN is refused as well. With a maximum of 8, 8 passes, while
    // 8.5, 9 and -1 do not. The cast below therefore cannot overflow or lose a fraction.
    if (!number || !(*number >= 0) || *number > double(maximum) || std::floor(*number) != *number)
        return std::nullopt;
    return uint32_t(*number);
}

bool HDXIsRecordUIDValid(const Value* value)
{
    return HDXEndpointArchive::isUIDValid(value);
}

void HDXSetRecordUID(std::string& field, std::string_view uid)
{
    // An empty uid leaves the field as it was, so a record that already has a uid cannot lose it
    // this way.
    HDXSetValidated(field, uid, [](std::string_view text) { return !text.empty(); }, "UID not valid\n");
}
