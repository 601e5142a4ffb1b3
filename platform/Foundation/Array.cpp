// platform::foundation::Array: checked access and the classic description.
#include "platform/Foundation/Array.h"

#include "platform/Foundation/Check.h"
#include "platform/Foundation/ListDescription.h"

namespace platform::foundation {

const Value& Array::operator[](size_t index) const
{
    platform::check(index < m_elements.size(), "Array index beyond the end");
    return m_elements[index];
}

void Array::insert(size_t index, Value element)
{
    platform::check(index <= m_elements.size(), "Array insertion beyond the end");
    m_elements.insert(m_elements.begin() + static_cast<ptrdiff_t>(index), std::move(element));
}

void Array::replace(size_t index, Value element)
{
    platform::check(index < m_elements.size(), "Array replacement beyond the end");
    m_elements[index] = std::move(element);
}

void Array::removeAt(size_t index)
{
    platform::check(index < m_elements.size(), "Array removal beyond the end");
    m_elements.erase(m_elements.begin() + static_cast<ptrdiff_t>(index));
}

std::string Array::description(unsigned indentLevel) const
{
    return describeList(m_elements, indentLevel, "(", ")");
}

} // namespace platform::foundation
