// QXListDropImport: the item providers an importer reads at a drop, made from the dragging pasteboard so that they
// carry their data with them, and the two reads importers make: a type's data and the file URL.
#pragma once

// Providers made here hold a payload (their data by type, and the URL
// they were made for), attached to the provider, so reading them never
// waits. A provider from elsewhere has none: its file URL is loaded from a
// worker queue, so that a provider answering on the queue it was asked from
// never answers onto the waiting thread, and waited for 1.0 s at most; a
// completion that comes later changes nothing. Main thread, except that a
// provider's load handlers and completions run where the provider says.
//
//     auto providers = QXListDropImport::itemProviders(*info.draggingPasteboard);
//     std::vector<URL> applications = QXListDropImport::fileURLs(providers);

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/URL.h"

namespace platform::appkit {
class ItemProvider;
class Pasteboard;
class PasteboardItem;
}

namespace QXListDropImport {

using Provider = std::shared_ptr<platform::appkit::ItemProvider>;
// In the order the types came, each type once.
using DataByType = std::vector<std::pair<std::string, platform::foundation::Data>>;

// How long a provider without payload is waited for.
inline constexpr std::chrono::seconds kFileURLWait{1};

// One provider per file URL when the pasteboard has any, else one per item.
std::vector<Provider> itemProviders(const platform::appkit::Pasteboard& pasteboard);
Provider itemProvider(const platform::foundation::URL& fileURL);
// The item's types whose data can be read.
Provider itemProvider(const platform::appkit::PasteboardItem& item);
Provider itemProvider(const DataByType& dataByType);
// The payload's data under the type's own identifier, else its first entry of a type conforming to it; none
// without a payload.
std::optional<platform::foundation::Data> payloadData(const std::string& type, const platform::appkit::ItemProvider& provider);
std::optional<platform::foundation::URL> fileURL(const platform::appkit::ItemProvider& provider);
// The file URL of each provider that gives one, in order.
std::vector<platform::foundation::URL> fileURLs(const std::vector<Provider>& providers);

} // namespace QXListDropImport
