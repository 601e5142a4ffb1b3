// platform::foundation::Dictionary: entries in insertion order behind a hash index.
#include "platform/Foundation/Dictionary.h"

#include <algorithm>

namespace platform::foundation {

Dictionary::Dictionary(std::initializer_list<Entry> entries)
{
    // Going through set keeps keys unique: {"a", 1}, {"b", 2}, {"a", 3} ends as a = 3, b = 2, with
    // a still in first place.
    for (const Entry& entry : entries)
        set(entry.key, entry.value);
}

const Value* Dictionary::find(const Value& key) const
{
    // The index yields positions in m_entries; the hash only narrows the search and the key
    // comparison decides. The pointer returned points into m_entries, so don't hold it across a
    // set, remove or clear.
    auto position = m_index.find(key.hash(), [&](size_t i) { return m_entries[i].key == key; });
    return position ? &m_entries[*position].value : nullptr;
}

const Value* Dictionary::find(std::string_view key) const
{
    // Hashes as a string Value does, without making one.
    auto position = m_index.find(std::hash<std::string_view>()(key), [&](size_t i) {
        // A key of another kind can share the hash, so the text pointer is tested before it is
        // read.
        const std::string* text = m_entries[i].key.string();
        return text && *text == key;
    });
    return position ? &m_entries[*position].value : nullptr;
}

std::vector<Value> Dictionary::keys() const
{
    std::vector<Value> keys;
    keys.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        keys.push_back(entry.key);
    return keys;
}

std::vector<Value> Dictionary::values() const
{
    std::vector<Value> values;
    values.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        values.push_back(entry.value);
    return values;
}

void Dictionary::set(Value key, Value value)
{
    // The hash must be taken here, because a new key is moved into its entry below.
    size_t hash = key.hash();
    auto position = m_index.find(hash, [&](size_t i) { return m_entries[i].key == key; });
    if (position) {
        m_entries[*position].value = std::move(value);
        return;
    }
    // The new entry's position is the size before push_back, so these two lines can't swap as
    // written.
    m_index.insert(hash, m_entries.size());
    m_entries.push_back(Entry {std::move(key), std::move(value)});
}

bool Dictionary::remove(const Value& key)
{
    auto position = m_index.find(key.hash(), [&](size_t i) { return m_entries[i].key == key; });
    if (!position)
        return false;
    // Erasing moves every later entry down by one, which leaves their indexed positions stale
    // until reindex runs. Removal therefore costs time in proportion to the size.
    m_entries.erase(m_entries.begin() + static_cast<ptrdiff_t>(*position));
    reindex();
    return true;
}

void Dictionary::clear()
{
    m_entries.clear();
    m_index.clear();
}

void Dictionary::reindex()
{
    m_index.rebuild(m_entries.size(), [&](size_t i) { return m_entries[i].key.hash(); });
}

std::string Dictionary::description(unsigned indentLevel) const
{
    // Only pointers are sorted, so printing doesn't disturb the insertion order.
    std::vector<const Entry*> order;
    for (const Entry& entry : m_entries)
        order.push_back(&entry);
    bool allStrings = std::all_of(order.begin(), order.end(), [](auto* e) { return e->key.isString(); });
    // Booleans count as numbers here, in line with true and 1 being one key. Keys of mixed kinds
    // are printed in insertion order.
    bool allNumbers = std::all_of(order.begin(), order.end(),
        [](auto* e) { return e->key.isNumber() || e->key.isBoolean(); });
    if (allStrings || allNumbers) {
        std::stable_sort(order.begin(), order.end(),
            [](auto* a, auto* b) { return a->key.compare(b->key) < 0; });
    }
    std::string indent(4 * indentLevel, ' ');
    std::string inner(4 * (indentLevel + 1), ' ');
    std::string text = indent + "{\n";
    for (const Entry* entry : order)
        text += inner + entry->key.description(indentLevel + 1) + " = " + entry->value.description(indentLevel + 1) + ";\n";
    return text + indent + "}";
}

bool Dictionary::operator==(const Dictionary& other) const
{
    // Keys are unique, so with equal sizes, finding each of our keys in the other one proves the
    // key sets are the same; no second pass is needed.
    if (m_entries.size() != other.m_entries.size())
        return false;
    for (const Entry& entry : m_entries) {
        const Value* theirs = other.find(entry.key);
        if (!theirs || !(*theirs == entry.value))
            return false;
    }
    return true;
}

} // namespace platform::foundation
