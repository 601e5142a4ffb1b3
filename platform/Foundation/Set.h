// platform::foundation::Set: distinct values, enumerated in insertion order.
#pragma once

#include "platform/Foundation/Value.h"
#include "platform/Foundation/ValueIndex.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace platform::foundation {

// Members are distinct by the platform's equality (1 and 1.0 are one member).
class Set {
public:
    Set() = default;
    Set(std::initializer_list<Value> members);
    explicit Set(const std::vector<Value>& members);

    size_t size() const { return m_members.size(); }
    bool empty() const { return m_members.empty(); }
    bool contains(const Value& value) const { return member(value) != nullptr; }
    // The set's own member equal to `value`, or nothing.
    const Value* member(const Value& value) const;
    const Value* begin() const { return m_members.data(); }
    const Value* end() const { return m_members.data() + m_members.size(); }
    const std::vector<Value>& members() const { return m_members; }
    // Members in ascending compare() order.
    std::vector<Value> sortedMembers() const;

    // False when an equal member was already there (the set keeps it).
    bool insert(Value value);
    bool remove(const Value& value);
    void clear();

    // "{(\n    a,\n    b\n)}"
    std::string description(unsigned indentLevel = 0) const;

    bool operator==(const Set& other) const;

private:
    std::optional<size_t> positionOf(const Value& value, size_t hash) const;

    std::vector<Value> m_members;
    ValueIndex m_index;
};

} // namespace platform::foundation
