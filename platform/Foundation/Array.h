// platform::foundation::Array: an ordered run of values.
#pragma once

#include "platform/Foundation/Value.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace platform::foundation {

class Array {
public:
    Array() = default;
    Array(std::initializer_list<Value> elements) : m_elements(elements) { }
    explicit Array(std::vector<Value> elements) : m_elements(std::move(elements)) { }

    size_t size() const { return m_elements.size(); }
    bool empty() const { return m_elements.empty(); }
    // Reading past the end is a bug in the caller and is fatal; at() is the tolerant form.
    const Value& operator[](size_t index) const;
    const Value* at(size_t index) const { return index < m_elements.size() ? &m_elements[index] : nullptr; }
    const Value* begin() const { return m_elements.data(); }
    const Value* end() const { return m_elements.data() + m_elements.size(); }
    const std::vector<Value>& elements() const { return m_elements; }

    void append(Value element) { m_elements.push_back(std::move(element)); }
    // `index` may equal size(); beyond it is fatal.
    void insert(size_t index, Value element);
    void replace(size_t index, Value element);
    void removeAt(size_t index);
    void clear() { m_elements.clear(); }

    // "(\n    1,\n    2\n)"; the empty array is "(\n)".
    std::string description(unsigned indentLevel = 0) const;

    bool operator==(const Array& other) const { return m_elements == other.m_elements; }

private:
    std::vector<Value> m_elements;
};

} // namespace platform::foundation
