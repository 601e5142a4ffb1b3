// platform::foundation::OrderedSet: distinct members by position behind a hash index.
#include "platform/Foundation/OrderedSet.h"

#include "platform/Foundation/Check.h"
#include "platform/Foundation/ListDescription.h"

#include <algorithm>

namespace platform::foundation {

// Keeps distinct values in a chosen order: m_members holds the order, and m_index finds a member's
// position from its hash. Constructors and append() go through insert(), which refuses an equal
// value, so the first of several duplicates stays. Changes that shift positions end in reindex(),
// since the index stores positions that would otherwise point at the wrong members.
OrderedSet::OrderedSet(std::initializer_list<Value> members) : OrderedSet(std::vector<Value>(members)) { }

OrderedSet::OrderedSet(const std::vector<Value>& members)
{
    for (const Value& member : members)
        append(member);
}

std::optional<size_t> OrderedSet::indexOf(const Value& value) const
{
    return m_index.find(value.hash(), [&](size_t i) { return m_members[i] == value; });
}

const Value* OrderedSet::member(const Value& value) const
{
    auto position = indexOf(value);
    // The pointer leads into m_members, so it holds only until the set next changes.
    return position ? &m_members[*position] : nullptr;
}

bool OrderedSet::append(Value value)
{
    return insert(m_members.size(), std::move(value));
}

bool OrderedSet::insert(size_t index, Value value)
{
    platform::check(index <= m_members.size(), "OrderedSet insertion beyond the end");
    if (contains(value))
        return false;
    if (index == m_members.size()) {
        // Hash before the move below empties `value`. Appending shifts nobody, so one new index
        // entry is enough.
        m_index.insert(value.hash(), index);
        m_members.push_back(std::move(value));
    } else {
        m_members.insert(m_members.begin() + static_cast<ptrdiff_t>(index), std::move(value));
        // Inserting at 1 in [a, b, c] moves b to 2 and c to 3, so their stored positions must be
        // rebuilt.
        reindex();
    }
    return true;
}

bool OrderedSet::remove(const Value& value)
{
    auto position = indexOf(value);
    if (!position)
        return false;
    removeAt(*position);
    return true;
}

void OrderedSet::removeAt(size_t index)
{
    platform::check(index < m_members.size(), "OrderedSet removal beyond the end");
    m_members.erase(m_members.begin() + static_cast<ptrdiff_t>(index));
    reindex();
}

void OrderedSet::clear()
{
    m_members.clear();
    m_index.clear();
}

void OrderedSet::sort(const std::function<bool(const Value&, const Value&)>& less)
{
    std::stable_sort(m_members.begin(), m_members.end(), less);
    reindex();
}

void OrderedSet::reindex()
{
    m_index.rebuild(m_members.size(), [&](size_t i) { return m_members[i].hash(); });
}

std::string OrderedSet::description(unsigned indentLevel) const
{
    return describeList(m_members, indentLevel, "{(", ")}");
}

} // namespace platform::foundation
