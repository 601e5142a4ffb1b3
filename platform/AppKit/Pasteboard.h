// platform::appkit::Pasteboard: the general pasteboard (and named ones), items each holding data under several types.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/URL.h"

namespace platform::appkit {

// One item: the same thing in several representations, one per type
// identifier, in the order they were set (the most specific first, as the
// writer puts them). Setting a type again replaces its data in place.
class PasteboardItem {
public:
    void setData(const std::string& type, foundation::Data data);
    void setString(const std::string& type, std::string_view text) { setData(type, foundation::Data::fromString(text)); }
    // Names `type` among the item's types with no data behind it, as a writer
    // that promised a representation and no longer keeps it leaves it: its
    // data cannot be read.
    void addTypeWithoutData(const std::string& type);
    // A file URL under the file-URL type, as the bytes of its absolute text.
    static PasteboardItem withFileURL(const foundation::URL& url);

    const std::vector<std::string>& types() const { return m_types; }
    std::optional<foundation::Data> dataForType(std::string_view type) const;
    std::optional<std::string> stringForType(std::string_view type) const;
    // The first type of `types` this item has, in the caller's order of preference.
    std::optional<std::string> availableType(const std::vector<std::string>& types) const;

private:
    std::vector<std::string> m_types;
    std::vector<std::optional<foundation::Data>> m_data;   // None for a type without data.
};

// Every program of the user can write a pasteboard: what comes out of one is
// outside input, to be decoded with care. Writing is clear-then-write; each
// clear moves the change count on. Any thread.
class Pasteboard {
public:
    static const char* const kGeneralName;
    static constexpr size_t kMaxItems = 4096;

    // The one everybody shares ("Apple CFPasteboard general").
    static const std::shared_ptr<Pasteboard>& general();
    // A pasteboard of that name, the same object for the same name while it lives.
    static std::shared_ptr<Pasteboard> withName(const std::string& name);

    const std::string& name() const { return m_name; }
    // Empties the pasteboard; answers the new change count.
    int64_t clearContents();
    int64_t changeCount() const;
    // Appends items, keeping at most kMaxItems; false when nothing was written (none given or the pasteboard full).
    bool writeItems(std::vector<PasteboardItem> items);
    std::vector<PasteboardItem> items() const;
    // The types of all items, each once, in order of first appearance.
    std::vector<std::string> types() const;
    // The first item's data for the type, as the single-item reads do.
    std::optional<foundation::Data> dataForType(std::string_view type) const;
    std::optional<std::string> stringForType(std::string_view type) const;
    // Clears, then writes one item holding `data` under `type`.
    void setData(const std::string& type, foundation::Data data);
    // The file URLs of every item that has one that parses as a file URL.
    std::vector<foundation::URL> fileURLs() const;

    struct PassKey { };
    Pasteboard(PassKey, std::string name) : m_name(std::move(name)) { }

private:
    const std::string m_name;
    mutable std::mutex m_mutex;
    std::vector<PasteboardItem> m_items;   // Guarded by m_mutex.
    int64_t m_changeCount = 0;             // Guarded by m_mutex.
};

} // namespace platform::appkit
