// VLAURemoteViewTypes: the remote view's errors, glass keys and log line.
#include "VLAURemoteViewTypes.h"

#include "platform/Foundation/Dictionary.h"

#include <unistd.h>

using platform::foundation::Dictionary;
using platform::foundation::ErrorValue;
using platform::foundation::Value;

ErrorValue VLAURemoteViewError(int64_t code, const std::string& description)
{
    return ErrorValue(VLAURemoteViewErrorDomain, code,
        Value(Dictionary {{ErrorValue::kLocalizedDescriptionKey, Value(description)}}));
}

const std::array<std::string_view, 5>& VLAURendezvousGlassKeys()
{
    static constexpr std::array<std::string_view, 5> keys {"style", "cornerRadius", "tintColor", "_variant",
        "_adaptiveAppearance"};
    return keys;
}

void VLAURemoteViewLog(std::string_view line)
{
    std::string text = "[RemoteView] ";
    text.append(line);
    text.push_back('\n');
    // One write, so that lines of several threads do not interleave.
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}
