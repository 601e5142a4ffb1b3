// Archive: keyed archives in and out of the daemon.
#include "Archive.h"

#include "platform/Foundation/ErrorValue.h"
#include "platform/Foundation/KeyedArchiver.h"
#include "platform/Foundation/KeyedUnarchiver.h"

namespace foundation = platform::foundation;

namespace orbaudiod {

std::optional<foundation::Dictionary> readBody(std::span<const uint8_t> data)
{
    auto value = foundation::KeyedUnarchiver::unarchivedValue(data, foundation::KeyedUnarchiver::propertyListClasses());
    if (!value || !value->dictionary())
        return std::nullopt;
    return *value->dictionary();
}

std::vector<uint8_t> archive(const foundation::Dictionary& reply)
{
    auto data = foundation::KeyedArchiver::archivedData(foundation::Value(reply));
    if (!data)
        return {};
    auto bytes = data.value().bytes();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

namespace {

// The domain clients show the daemon's errors in ("UID already exists" of a duplicate graph is checked by it).
constexpr const char* kErrorDomain = "HDXErrorDomain";

} // namespace

std::vector<uint8_t> errorReply(const std::string& message)
{
    foundation::Dictionary userInfo;
    userInfo.set(foundation::ErrorValue::kLocalizedDescriptionKey, message);
    foundation::Dictionary reply;
    reply.set("error", foundation::ErrorValue(kErrorDomain, -1, foundation::Value(std::move(userInfo))));
    return archive(reply);
}

platform::Error daemonError(const std::string& message)
{
    return platform::Error {kErrorDomain, -1, message};
}

std::vector<uint8_t> emptyReply()
{
    return archive(foundation::Dictionary {});
}

} // namespace orbaudiod
