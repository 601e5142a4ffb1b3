// platform::foundation::OrderedSet: distinct values in an order of their own.
#pragma once

#include "platform/Foundation/Value.h"
#include "platform/Foundation/ValueIndex.h"

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace platform::foundation {

class OrderedSet {
public:
    OrderedSet() = default;
    OrderedSet(std::initializer_list<Value> members);
    explicit OrderedSet(const std::vector<Value>& members);

    size_t size() const { return m_members.size(); }
    bool empty() const { return m_members.empty(); }
    const Value* at(size_t index) const { return index < m_members.size() ? &m_members[index] : nullptr; }
    std::optional<size_t> indexOf(const Value& value) const;
    bool contains(const Value& value) const { return indexOf(value).has_value(); }
    // The ordered set's own member equal to `value`, or nothing.
    const Value* member(const Value& value) const;
    const Value* begin() const { return m_members.data(); }
    const Value* end() const { return m_members.data() + m_members.size(); }
    const std::vector<Value>& members() const { return m_members; }

    // Appends unless an equal member is there; false then.
    bool append(Value value);
    // Inserts at `index` (at most size()) unless an equal member is there.
    bool insert(size_t index, Value value);
    bool remove(const Value& value);
    void removeAt(size_t index);
    void clear();
    // Stable sort by `less`.
    void sort(const std::function<bool(const Value&, const Value&)>& less);

    // "{(\n    a,\n    b\n)}"
    std::string description(unsigned indentLevel = 0) const;

    // The same members in the same order.
    bool operator==(const OrderedSet& other) const { return m_members == other.m_members; }

private:
    void reindex();

    std::vector<Value> m_members;
    ValueIndex m_index;
};

} // namespace platform::foundation
