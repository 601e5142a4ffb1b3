// platform::foundation::Set: distinct members in insertion order behind a hash index.
#include "platform/Foundation/Set.h"

#include "platform/Foundation/ListDescription.h"

#include <algorithm>

namespace platform::foundation {

// Keeps distinct values in insertion order, with m_index finding positions in m_members by hash.
// Lookups go through positionOf(), and insert() uses it to turn away duplicates, so constructing
// from a list keeps the first of equal values. Both containers must change together, because the
// index holds positions rather than values.
Set::Set(std::initializer_list<Value> members) : Set(std::vector<Value>(members)) { }

Set::Set(const std::vector<Value>& members)
{
    for (const Value& member : members)
        insert(member);
}

std::optional<size_t> Set::positionOf(const Value& value, size_t hash) const
{
    // The hash only narrows the search; equality with the stored member decides, so values sharing
    // a hash stay distinct.
    return m_index.find(hash, [&](size_t i) { return m_members[i] == value; });
}

const Value* Set::member(const Value& value) const
{
    auto position = positionOf(value, value.hash());
    return position ? &m_members[*position] : nullptr;
}

std::vector<Value> Set::sortedMembers() const
{
    std::vector<Value> sorted = m_members;
    // Sorts a copy, leaving insertion order alone; members that compare as equal keep that order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Value& a, const Value& b) { return a.compare(b) < 0; });
    return sorted;
}

bool Set::insert(Value value)
{
    size_t hash = value.hash();
    if (positionOf(value, hash))
        return false;
    // The current size is the position push_back is about to fill.
    m_index.insert(hash, m_members.size());
    m_members.push_back(std::move(value));
    return true;
}

bool Set::remove(const Value& value)
{
    auto position = positionOf(value, value.hash());
    if (!position)
        return false;
    m_members.erase(m_members.begin() + static_cast<ptrdiff_t>(*position));
    // Erasing moves every later member down by one, so their positions are rebuilt.
    m_index.rebuild(m_members.size(), [&](size_t i) { return m_members[i].hash(); });
    return true;
}

void Set::clear()
{
    m_members.clear();
    m_index.clear();
}

std::string Set::description(unsigned indentLevel) const
{
    return describeList(m_members, indentLevel, "{(", ")}");
}

bool Set::operator==(const Set& other) const
{
    if (m_members.size() != other.m_members.size())
        return false;
    // Members are distinct, so with equal counts one direction suffices: {1, 2} equals {2, 1}
    // whatever the order.
    return std::all_of(m_members.begin(), m_members.end(), [&](const Value& v) { return other.contains(v); });
}

} // namespace platform::foundation
