// platform::foundation::Dictionary: values by key, enumerated in insertion order.
#pragma once

#include "platform/Foundation/Value.h"
#include "platform/Foundation/ValueIndex.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

// Keys are any values, found by the platform's equality (the keys 1, 1.0 and
// true are one key). Enumeration follows insertion; replacing the value of a
// key keeps its place and its first key.
class Dictionary {
public:
    struct Entry {
        Value key;
        Value value;
    };

    Dictionary() = default;
    // {{"a", 1}, {"b", "x"}}; a repeated key keeps the last value.
    Dictionary(std::initializer_list<Entry> entries);

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const Value* find(const Value& key) const;
    const Value* find(const char* key) const { return find(std::string_view(key)); }
    const Value* find(std::string_view key) const;
    bool contains(const Value& key) const { return find(key) != nullptr; }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    bool contains(const char* key) const { return find(key) != nullptr; }

    const Entry* begin() const { return m_entries.data(); }
    const Entry* end() const { return m_entries.data() + m_entries.size(); }
    std::vector<Value> keys() const;
    std::vector<Value> values() const;

    void set(Value key, Value value);
    // False when there was no such key.
    bool remove(const Value& key);
    void clear();

    // "{\n    a = 1;\n    b = x;\n}", keys sorted when they are all strings or all numbers.
    std::string description(unsigned indentLevel = 0) const;

    // The same keys with equal values, in any order.
    bool operator==(const Dictionary& other) const;

private:
    void reindex();

    std::vector<Entry> m_entries;
    ValueIndex m_index;
};

} // namespace platform::foundation
