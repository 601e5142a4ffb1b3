// SourceRowKeys: a plain list in order of addition, looked up by name.
#include "SourceRowKeys.h"

#include <algorithm>
#include <utility>

namespace {

struct Entry {
    std::string key;
    SourceRowKeys::Getter getter;
    SourceRowKeys::Setter setter;
};

// Main thread, as the rows; made once and never destroyed.
std::vector<Entry>& table()
{
    static auto* entries = new std::vector<Entry>();
    return *entries;
}

// The pointer aims into the vector, and an entryFor() that appends may move the entries, so use it
// at once and keep it nowhere.
const Entry* find(const std::string& key)
{
    const std::vector<Entry>& entries = table();
    auto found = std::find_if(entries.begin(), entries.end(), [&key](const Entry& entry) { return entry.key == key; });
    return found == entries.end() ? nullptr : &*found;
}

// A new entry starts with neither function, so add() and addSetter() may come in either order for
// a key and fill the same entry.
Entry& entryFor(const std::string& key)
{
    for (Entry& entry : table())
        if (entry.key == key)
            return entry;
    table().push_back({key, nullptr, nullptr});
    return table().back();
}

} // namespace

void SourceRowKeys::add(const std::string& key, Getter getter)
{
    entryFor(key).getter = std::move(getter);
}

void SourceRowKeys::addSetter(const std::string& key, Setter setter)
{
    entryFor(key).setter = std::move(setter);
}

bool SourceRowKeys::setValue(TNModelSource& source, const std::string& key, const platform::observation::AnyValue& value)
{
    const Entry* entry = find(key);
    // The setter is tested before the call because calling an empty std::function throws.
    return entry && entry->setter && entry->setter(source, value);
}

platform::observation::AnyValue SourceRowKeys::value(TNModelSource& source, const std::string& key)
{
    const Entry* entry = find(key);
    // A key with only a setter reads as an empty AnyValue, just like an unknown key.
    return entry && entry->getter ? entry->getter(source) : platform::observation::AnyValue();
}

bool SourceRowKeys::contains(const std::string& key)
{
    // True for a key with only a setter as well, so it does not promise a value.
    return find(key) != nullptr;
}

std::vector<std::string> SourceRowKeys::keys()
{
    std::vector<std::string> names;
    for (const Entry& entry : table())
        names.push_back(entry.key);
    return names;
}
