// NSData+HDX: data signatures and reply decoding.
#include "NSData+HDX.h"

#include "HDXDigest.h"
#include "HDXError.h"
#include "HDXStoreArchiver.h"

#include "platform/Foundation/KeyedUnarchiver.h"

#include <cctype>
#include <vector>

using namespace platform::foundation;

std::string HDXSHA256SignatureForData(std::span<const uint8_t> bytes)
{
    HDXDigest digest(HDXDigest::Algorithm::SHA256);
    digest.update(bytes);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string signature = "sha256-";
    for (uint8_t byte : digest.finish()) {
        signature.push_back(kDigits[byte >> 4]);
        signature.push_back(kDigits[byte & 0x0F]);
    }
    return signature;
}

// FIXME: the text is computed on every request; keeping it with the data needs
// a per-object slot that the value model does not offer yet.
std::string hdx_sha256Signature(const Data& data)
{
    return HDXSHA256SignatureForData(data.bytes());
}

platform::Result<Dictionary> hdx_unarchiveDictionary(std::span<const uint8_t> data)
{
    // Only the kinds the store archive carries too, whichever form the reply takes.
    // Never destroyed: replies still arrive on queues while the process exits.
    static const auto& kReplyClasses = *new const std::vector<std::string> {"NSDictionary", "NSArray", "NSSet", "NSString", "NSNumber",
        "NSData", "NSURL", "NSError", "NSNull"};
    std::optional<Value> object;
    if (HDXStoreArchiver::isStoreArchive(data)) {
        object = HDXStoreArchiver::unarchiveObjectWithData(data);
    } else if (auto keyed = KeyedUnarchiver::unarchivedValue(data, kReplyClasses)) {
        object = std::move(keyed).value();
    }
    if (!object || !object->isDictionary())
        return hdx_errorWithString("unarchive failed");
    return *object->dictionary();
}

platform::Result<Dictionary> hdx_unarchiveDictionaryMIG(const void* bytes, uint32_t count)
{
    if (!bytes || count == 0)
        return hdx_errorWithString("invalid argument");
    const auto* first = static_cast<const uint8_t*>(bytes);
    const std::vector<uint8_t> copy(first, first + count);
    return hdx_unarchiveDictionary(copy);
}
