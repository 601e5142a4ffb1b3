// ListDropImportFuzzer: a dragging pasteboard of items whose types and data come from the input (file URLs among
// them), read as a list's importer reads it: the providers, their file URLs and the data of the asked types.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/AppKit/ContentType.h"
#include "platform/AppKit/ItemProvider.h"
#include "platform/AppKit/Pasteboard.h"

#include "fuzz/FuzzBytes.h"
#include "QXListDropImport.h"

namespace ContentType = platform::appkit::ContentType;

namespace {

const char* const kTypes[] = {ContentType::kFileURL, ContentType::kURL, ContentType::kApplication,
    ContentType::kApplicationBundle, ContentType::kUTF8PlainText, ContentType::kPlainText, ContentType::kText,
    ContentType::kData, "com.example.effect", ""};
constexpr size_t kTypeCount = sizeof kTypes / sizeof kTypes[0];

std::string text(FuzzBytes& bytes, size_t most)
{
    const std::vector<uint8_t> taken = bytes.take(bytes.byte() % (most + 1));
    return std::string(taken.begin(), taken.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzBytes bytes{data, size};
    auto pasteboard = platform::appkit::Pasteboard::withName("ListDropImportFuzzer");
    pasteboard->clearContents();
    std::vector<platform::appkit::PasteboardItem> items;
    const size_t itemCount = bytes.byte() % 5;
    for (size_t i = 0; i < itemCount; ++i) {
        platform::appkit::PasteboardItem item;
        const size_t typeCount = bytes.byte() % 5;
        for (size_t t = 0; t < typeCount; ++t) {
            const uint8_t pick = bytes.byte();
            // Mostly the system's types, sometimes one the input names.
            const std::string type = pick % 4 == 3 ? text(bytes, 24) : kTypes[pick % kTypeCount];
            if (pick & 0x80)
                item.addTypeWithoutData(type);
            else
                item.setString(type, text(bytes, 96));
        }
        items.push_back(std::move(item));
    }
    (void)pasteboard->writeItems(std::move(items));
    const auto providers = QXListDropImport::itemProviders(*pasteboard);
    (void)QXListDropImport::fileURLs(providers);
    for (const auto& provider : providers) {
        for (const char* type : kTypes)
            (void)QXListDropImport::payloadData(type, *provider);
    }
    return 0;
}
