// TNQXSymbolBrowserModel: the two symbol lists, read from the bundle once a process with the bounded plist reader.
#include "TNQXSymbolBrowserModel.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/Foundation/Strings.h"

namespace {

// Far past any list of symbol names; a larger file is no list the application ships.
constexpr std::streamsize kMaxListBytes = 1 << 20;

// Reads the whole resource into memory piece by piece. A missing, oversized or unreadable file
// fails a check, so the caller has no error to handle.
std::vector<uint8_t> readResource(const std::string& name)
{
    const auto path = platform::foundation::Bundle::mainBundle()->pathForResource(name, "plist");
    platform::check(path.has_value(), "the application bundle lacks its symbol list " + name + ".plist");
    std::ifstream file(*path, std::ios::binary);
    std::vector<uint8_t> bytes;
    char chunk[4096];
    // The last, short read fails but still leaves bytes behind, which is why gcount() is tested
    // too. A file of 5000 bytes gives 4096, then 904, then 0, which ends the loop.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + file.gcount());
        // Checking after each chunk stops an oversized file at most 4096 bytes past the limit,
        // before the rest is loaded.
        platform::check(std::streamsize(bytes.size()) <= kMaxListBytes, "the symbol list " + name + ".plist is too large");
    }
    // End of file and a read error both end the loop; bad() tells them apart.
    platform::check(!file.bad(), "the symbol list " + name + ".plist cannot be read");
    return bytes;
}

} // namespace

std::vector<std::string> TNQXSymbolBrowserModel::loadSymbolList(const std::string& name)
{
    const auto bytes = readResource(name);
    auto list = platform::foundation::PropertyList::read(std::span<const uint8_t>(bytes));
    platform::check(list.ok() && list->isArray(), "the symbol list " + name + ".plist is no property-list array");
    std::vector<std::string> names;
    for (const auto& element : *list->array()) {
        const std::string* text = element.string();
        platform::check(text != nullptr, "the symbol list " + name + ".plist holds something other than names");
        names.push_back(*text);
    }
    // unique() drops only neighbouring duplicates, so the names must be sorted first.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // The second sort ignores case and, being stable, keeps the first sort's order among names
    // that differ only in case: "Star" stays before "star".
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return platform::foundation::compareStrings(a, b, platform::foundation::StringCompareOptions::CaseInsensitive) < 0;
    });
    return names;
}

const std::vector<std::string>& TNQXSymbolBrowserModel::suggestedSymbols()
{
    // Loaded on the first call and deliberately not freed, so the returned reference stays valid
    // even while the process exits.
    static const auto& names = *new const std::vector<std::string>(loadSymbolList("Symbols-Suggested"));
    return names;
}

const std::vector<std::string>& TNQXSymbolBrowserModel::allSymbols()
{
    static const auto& names = *new const std::vector<std::string>(loadSymbolList("Symbols-All"));
    return names;
}
