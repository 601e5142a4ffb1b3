/*
 * Finds the item's own type name under which its bytes can be fetched as a wanted content type,
 * and builds the error an import answers when none conforms.
 */
#include "platform/AppKit/Transferable.h"

namespace platform::appkit {

Error transferUnavailableError(const std::string& contentType)
{
    return Error{kItemProviderErrorDomain, kItemProviderItemUnavailableError, "Cannot load representation of type " + contentType};
}

std::optional<std::string> transferTypeIn(const PasteboardItem& item, const std::string& contentType)
{
    for (const std::string& type : item.types()) {
        if (ContentType::conforms(type, contentType))
            return type;
    }
    return std::nullopt;
}

} // namespace platform::appkit
