/*
 * Keeps typed data in memory on pasteboards that are looked up by name through a registry of weak
 * pointers; the general one is also held by a static pointer and so lives on. Reads go from the
 * pasteboard to its items, and within an item from a type to the data at the same index. Each
 * pasteboard's items and change count share one mutex that is not recursive, so a method holding
 * it must not call another that locks.
 */
#include "platform/AppKit/Pasteboard.h"

#include <algorithm>
#include <map>

#include "platform/AppKit/ContentType.h"

namespace platform::appkit {

using foundation::Data;
using foundation::URL;

const char* const Pasteboard::kGeneralName = "Apple CFPasteboard general";

void PasteboardItem::setData(const std::string& type, Data data)
{
    // m_types and m_data run in parallel: index i in one belongs to index i in the other, so both
    // must grow together.
    auto it = std::find(m_types.begin(), m_types.end(), type);
    if (it != m_types.end()) {
        m_data[static_cast<size_t>(it - m_types.begin())] = std::move(data);
        return;
    }
    m_types.push_back(type);
    m_data.push_back(std::move(data));
}

void PasteboardItem::addTypeWithoutData(const std::string& type)
{
    // A type already present keeps whatever data it has.
    if (std::find(m_types.begin(), m_types.end(), type) != m_types.end())
        return;
    m_types.push_back(type);
    m_data.push_back(std::nullopt);
}

PasteboardItem PasteboardItem::withFileURL(const URL& url)
{
    PasteboardItem item;
    item.setString(ContentType::kFileURL, url.description());
    return item;
}

std::optional<Data> PasteboardItem::dataForType(std::string_view type) const
{
    auto it = std::find(m_types.begin(), m_types.end(), type);
    if (it == m_types.end())
        return std::nullopt;
    // A type listed without data gives the same empty answer as a type the item lacks.
    return m_data[static_cast<size_t>(it - m_types.begin())];
}

std::optional<std::string> PasteboardItem::stringForType(std::string_view type) const
{
    std::optional<Data> data = dataForType(type);
    if (!data)
        return std::nullopt;
    return std::string(data->asStringView());
}

std::optional<std::string> PasteboardItem::availableType(const std::vector<std::string>& types) const
{
    for (const std::string& type : types) {
        // Only the name is checked, so the type returned may still have no data to read.
        if (std::find(m_types.begin(), m_types.end(), type) != m_types.end())
            return type;
    }
    return std::nullopt;
}

const std::shared_ptr<Pasteboard>& Pasteboard::general()
{
    // Never destroyed: queue threads may paste at exit.
    static const auto& shared = *new std::shared_ptr<Pasteboard>(withName(kGeneralName));
    return shared;
}

std::shared_ptr<Pasteboard> Pasteboard::withName(const std::string& name)
{
    static std::mutex& mutex = *new std::mutex();
    static auto& named = *new std::map<std::string, std::weak_ptr<Pasteboard>>();
    // Held across lookup and creation, so two threads asking for a new name get the same object.
    std::lock_guard lock(mutex);
    // An unknown name gets an empty weak pointer here, which fails to lock just as an expired one
    // does; both are replaced below.
    if (auto existing = named[name].lock())
        return existing;
    auto made = std::make_shared<Pasteboard>(PassKey{}, name);
    named[name] = made;
    return made;
}

int64_t Pasteboard::clearContents()
{
    std::lock_guard lock(m_mutex);
    m_items.clear();
    return ++m_changeCount;
}

int64_t Pasteboard::changeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_changeCount;
}

bool Pasteboard::writeItems(std::vector<PasteboardItem> items)
{
    std::lock_guard lock(m_mutex);
    if (items.empty() || m_items.size() >= kMaxItems)
        return false;
    for (PasteboardItem& item : items) {
        // A partial write still answers true: with 4095 items held and three given, the first is
        // stored and the other two are dropped.
        if (m_items.size() >= kMaxItems)
            break;
        m_items.push_back(std::move(item));
    }
    return true;
}

std::vector<PasteboardItem> Pasteboard::items() const
{
    std::lock_guard lock(m_mutex);
    return m_items;
}

std::vector<std::string> Pasteboard::types() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> types;
    for (const PasteboardItem& item : m_items) {
        for (const std::string& type : item.types()) {
            if (std::find(types.begin(), types.end(), type) == types.end())
                types.push_back(type);
        }
    }
    return types;
}

std::optional<Data> Pasteboard::dataForType(std::string_view type) const
{
    std::lock_guard lock(m_mutex);
    if (m_items.empty())
        return std::nullopt;
    // Later items are not consulted, so a type listed by types() can still give nothing here.
    return m_items.front().dataForType(type);
}

std::optional<std::string> Pasteboard::stringForType(std::string_view type) const
{
    // No lock is taken here, because dataForType() takes it.
    std::optional<Data> data = dataForType(type);
    if (!data)
        return std::nullopt;
    return std::string(data->asStringView());
}

void Pasteboard::setData(const std::string& type, Data data)
{
    PasteboardItem item;
    item.setData(type, std::move(data));
    // One lock covers clearing and writing, so no reader sees the pasteboard empty in between. The
    // change count moves by one.
    std::lock_guard lock(m_mutex);
    m_items.clear();
    ++m_changeCount;
    m_items.push_back(std::move(item));
}

std::vector<URL> Pasteboard::fileURLs() const
{
    std::vector<URL> urls;
    // Works on a copy, so URLs are parsed with the mutex released.
    for (const PasteboardItem& item : items()) {
        std::optional<std::string> text = item.stringForType(ContentType::kFileURL);
        if (!text)
            continue;
        std::optional<URL> url = URL::fromString(*text);
        if (url && url->isFileURL())
            urls.push_back(*url);
    }
    return urls;
}

} // namespace platform::appkit
