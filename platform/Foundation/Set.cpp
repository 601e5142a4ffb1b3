// platform::foundation::Set: distinct members in insertion order behind a hash index.
#include "platform/Foundation/Set.h"

#include <algorithm>

namespace platform::foundation {

Set::Set(std::initializer_list<Value> members)
{
    for (const Value& member : members)
        insert(member);
}

Set::Set(const std::vector<Value>& members)
{
    for (const Value& member : members)
        insert(member);
}

const Value* Set::member(const Value& value) const
{
    auto position = m_index.find(value.hash(), [&](size_t i) { return m_members[i] == value; });
    return position ? &m_members[*position] : nullptr;
}

std::vector<Value> Set::sortedMembers() const
{
    std::vector<Value> sorted = m_members;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Value& a, const Value& b) { return a.compare(b) < 0; });
    return sorted;
}

bool Set::insert(Value value)
{
    size_t hash = value.hash();
    if (m_index.find(hash, [&](size_t i) { return m_members[i] == value; }))
        return false;
    m_index.insert(hash, m_members.size());
    m_members.push_back(std::move(value));
    return true;
}

bool Set::remove(const Value& value)
{
    auto position = m_index.find(value.hash(), [&](size_t i) { return m_members[i] == value; });
    if (!position)
        return false;
    m_members.erase(m_members.begin() + static_cast<ptrdiff_t>(*position));
    m_index.clear();
    for (size_t i = 0; i < m_members.size(); ++i)
        m_index.insert(m_members[i].hash(), i);
    return true;
}

void Set::clear()
{
    m_members.clear();
    m_index.clear();
}

std::string Set::description(unsigned indentLevel) const
{
    std::string indent(4 * indentLevel, ' ');
    std::string inner(4 * (indentLevel + 1), ' ');
    std::string text = indent + "{(\n";
    for (size_t i = 0; i < m_members.size(); ++i) {
        text += inner + m_members[i].description(indentLevel + 1);
        text += i + 1 < m_members.size() ? ",\n" : "\n";
    }
    return text + indent + ")}";
}

bool Set::operator==(const Set& other) const
{
    if (m_members.size() != other.m_members.size())
        return false;
    return std::all_of(m_members.begin(), m_members.end(), [&](const Value& v) { return other.contains(v); });
}

} // namespace platform::foundation
