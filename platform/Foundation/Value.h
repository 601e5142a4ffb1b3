// platform::foundation::Value: one property-list-like value of any kind, with the platform's equality.
#pragma once

#include "platform/Foundation/Number.h"
#include "platform/Foundation/ObjectValue.h"

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

class Array;
class Data;
class Dictionary;
class ErrorValue;
class OrderedSet;
class Set;
class URL;
struct Date;

enum class ValueKind : uint8_t {
    Null,
    Boolean,
    Number,
    String,
    Data,
    Date,
    URL,
    Error,
    Array,
    Dictionary,
    Set,
    OrderedSet,
    Object,
};

// A Value is immutable and cheap to copy: copies share one storage. To change
// a container, copy it out (`Dictionary d = *value.dictionary();`), change the
// copy and make a new Value of it.
//
// Equality and hashing are the platform's: numbers compare by value whatever
// their type, and a boolean equals the number 0 or 1 (so true, 1 and 1.0 are
// one key in a dictionary or set), while kind() still tells them apart.
// Strings compare by their characters, dictionaries and sets regardless of
// order. isIdenticalTo() compares kinds and number types too. An object
// (ObjectValue.h) equals only itself unless its kind compares by value.
class Value {
public:
    using Kind = ValueKind;

    Value() = default;  // null
    Value(std::nullptr_t) { }
    Value(bool flag);
    template<std::integral T>
        requires(!std::same_as<T, bool>)
    Value(T integer) : Value(Number::of(integer))
    {
    }
    Value(float real) : Value(Number::of(real)) { }
    Value(double real) : Value(Number::of(real)) { }
    Value(Number number);
    // Strings are UTF-8; decoders check input before making strings of it.
    Value(const char* text);
    Value(std::string text);
    Value(std::string_view text);
    Value(Data data);
    Value(Date date);
    Value(URL url);
    Value(ErrorValue error);
    Value(Array array);
    Value(Dictionary dictionary);
    Value(Set set);
    Value(OrderedSet orderedSet);
    Value(std::shared_ptr<ObjectValue> object);
    template<std::derived_from<ObjectValue> T>
    Value(std::shared_ptr<T> object) : Value(std::shared_ptr<ObjectValue>(std::move(object)))
    {
    }

    Kind kind() const;
    bool isNull() const { return kind() == Kind::Null; }
    bool isBoolean() const { return kind() == Kind::Boolean; }
    bool isNumber() const { return kind() == Kind::Number; }
    bool isString() const { return kind() == Kind::String; }
    bool isData() const { return kind() == Kind::Data; }
    bool isDate() const { return kind() == Kind::Date; }
    bool isURL() const { return kind() == Kind::URL; }
    bool isError() const { return kind() == Kind::Error; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isDictionary() const { return kind() == Kind::Dictionary; }
    bool isSet() const { return kind() == Kind::Set; }
    bool isOrderedSet() const { return kind() == Kind::OrderedSet; }
    bool isObject() const { return kind() == Kind::Object; }

    // Typed access: the value when it is of that kind, otherwise nothing.
    // Pointers stay valid as long as this Value (or a copy of it) lives.
    std::optional<bool> boolean() const;
    const Number* number() const;
    const std::string* string() const;
    const Data* data() const;
    const Date* date() const;
    const URL* url() const;
    const ErrorValue* error() const;
    const Array* array() const;
    const Dictionary* dictionary() const;
    const Set* set() const;
    const OrderedSet* orderedSet() const;
    // The object itself, shared; nothing for the other kinds.
    std::shared_ptr<ObjectValue> object() const;
    // The object when it is a T.
    template<class T>
    std::shared_ptr<T> objectAs() const
    {
        return std::dynamic_pointer_cast<T>(object());
    }

    // The platform's scalar conversions, for booleans, numbers and strings
    // ("5" gives 5, " -2.5x" gives -2.5, "YES" is true); nothing for other kinds.
    std::optional<bool> boolValue() const;
    std::optional<int32_t> intValue() const;
    std::optional<int64_t> integerValue() const;
    std::optional<float> floatValue() const;
    std::optional<double> doubleValue() const;

    // Dictionary lookup: the value stored under `key`, or nothing when this is
    // not a dictionary or holds no such key.
    const Value* find(std::string_view key) const;
    const Value* find(const Value& key) const;
    const Value* find(const char* key) const { return find(std::string_view(key)); }
    // Element of an array or ordered set, or nothing when out of range.
    const Value* at(size_t index) const;
    // Elements of an array, set or ordered set, or entries of a dictionary; 0 otherwise.
    size_t count() const;

    // The %@ text: "1" for true and for 1.0, strings as they are, "<null>",
    // classic collection texts ("(\n    1,\n    2\n)", "{\n    a = 1;\n}").
    std::string description() const;
    // The text of this value at an indentation level inside a collection:
    // strings quoted when they need it, nested collections indented.
    std::string description(unsigned indentLevel) const;

    bool operator==(const Value& other) const;
    // Ordering as the platform's compare: numbers and booleans by value,
    // strings by UTF-16 code units, dates by time, data and arrays
    // lexicographically; values of different kinds order by kind.
    std::weak_ordering compare(const Value& other) const;
    size_t hash() const;
    bool isIdenticalTo(const Value& other) const;

    struct Hash {
        size_t operator()(const Value& value) const { return value.hash(); }
    };

    // Opaque: defined in Value.cpp only.
    struct Storage;

private:
    std::shared_ptr<const Storage> m_storage;  // Empty for null.
};

} // namespace platform::foundation

template<>
struct std::hash<platform::foundation::Value> {
    size_t operator()(const platform::foundation::Value& value) const { return value.hash(); }
};

// Everything a Value can hold, so that including this header is enough.
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/Date.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/ErrorValue.h"
#include "platform/Foundation/OrderedSet.h"
#include "platform/Foundation/Set.h"
#include "platform/Foundation/URL.h"
