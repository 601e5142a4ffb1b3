// platform::foundation::Value: storage, kinds, conversions, equality and descriptions.
#include "platform/Foundation/Value.h"

#include "platform/Foundation/Check.h"
#include "platform/Foundation/Strings.h"

#include <variant>

namespace platform::foundation {

// The order of the alternatives is a contract: kind() casts the variant's index straight to the
// enum. Moving, adding or removing one here without the same change in ValueKind would make values
// report the wrong kind, and the accessors that callers dereference after checking kind() would
// return null.
struct Value::Storage {
    std::variant<std::monostate, bool, Number, std::string, Data, Date, URL, ErrorValue, Array, Dictionary, Set,
        OrderedSet, std::shared_ptr<ObjectValue>>
        content;
};

namespace {

// Content is moved or copied in once and is const from then on, so a storage can be shared without
// one holder seeing another change it.
template<typename T>
std::shared_ptr<const Value::Storage> makeStorage(T&& content)
{
    return std::make_shared<const Value::Storage>(Value::Storage {std::forward<T>(content)});
}

constexpr size_t kNullHash = 0x9e3779b97f4a7c15ull;

// Characters a string may hold and still be written without quotes inside a
// collection's description.
bool isBareCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Empty text is quoted too, since it would otherwise vanish from a collection's description.
// Letters outside ASCII also force quotes, though their bytes are written unchanged: abc_1 stays
// bare, while a b becomes "a b".
std::string quotedIfNeeded(const std::string& text)
{
    bool bare = !text.empty();
    for (char c : text)
        bare = bare && isBareCharacter(c);
    if (bare)
        return text;
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

// Gives compare() its order between kinds, which is otherwise the order of the enum.
int kindRank(ValueKind kind)
{
    // Booleans and numbers share a rank, so that they order by value.
    return kind == ValueKind::Boolean ? static_cast<int>(ValueKind::Number) : static_cast<int>(kind);
}

} // namespace

Value::Value(bool flag) : m_storage(makeStorage(flag)) { }
Value::Value(Number number) : m_storage(makeStorage(number)) { }
// A null pointer becomes the empty string, not the null value.
Value::Value(const char* text) : m_storage(makeStorage(std::string(text ? text : ""))) { }
Value::Value(std::string text) : m_storage(makeStorage(std::move(text))) { }
Value::Value(std::string_view text) : m_storage(makeStorage(std::string(text))) { }
Value::Value(Data data) : m_storage(makeStorage(std::move(data))) { }
Value::Value(Date date) : m_storage(makeStorage(date)) { }
Value::Value(URL url) : m_storage(makeStorage(std::move(url))) { }
Value::Value(ErrorValue error) : m_storage(makeStorage(std::move(error))) { }
Value::Value(Array array) : m_storage(makeStorage(std::move(array))) { }
Value::Value(Dictionary dictionary) : m_storage(makeStorage(std::move(dictionary))) { }
Value::Value(Set set) : m_storage(makeStorage(std::move(set))) { }
Value::Value(OrderedSet orderedSet) : m_storage(makeStorage(std::move(orderedSet))) { }
Value::Value(std::shared_ptr<ObjectValue> object)
{
    // A null pointer leaves the storage empty, which makes this the null value. A value of kind
    // Object therefore has a non-null object, and description(), compare() and hash() dereference
    // it on that basis.
    if (object)
        m_storage = makeStorage(std::move(object));
}

Value::Kind Value::kind() const
{
    // Null is represented by having no storage at all, so the pointer is tested before the index
    // is read.
    return m_storage ? static_cast<Kind>(m_storage->content.index()) : Kind::Null;
}

namespace {

// Backs the typed accessors: a value of another kind, or null, gives nullptr and never throws. The
// pointer leads into the storage, so it must not outlive the last value that holds that storage.
template<typename T>
const T* contentAs(const std::shared_ptr<const Value::Storage>& storage)
{
    return storage ? std::get_if<T>(&storage->content) : nullptr;
}

} // namespace

// Strict: the number 1 gives nothing here, while boolValue() converts it.
std::optional<bool> Value::boolean() const
{
    if (auto* flag = contentAs<bool>(m_storage))
        return *flag;
    return std::nullopt;
}

const Number* Value::number() const { return contentAs<Number>(m_storage); }
const std::string* Value::string() const { return contentAs<std::string>(m_storage); }
const Data* Value::data() const { return contentAs<Data>(m_storage); }
const Date* Value::date() const { return contentAs<Date>(m_storage); }
const URL* Value::url() const { return contentAs<URL>(m_storage); }
const ErrorValue* Value::error() const { return contentAs<ErrorValue>(m_storage); }
const Array* Value::array() const { return contentAs<Array>(m_storage); }
const Dictionary* Value::dictionary() const { return contentAs<Dictionary>(m_storage); }
const Set* Value::set() const { return contentAs<Set>(m_storage); }
const OrderedSet* Value::orderedSet() const { return contentAs<OrderedSet>(m_storage); }

std::shared_ptr<ObjectValue> Value::object() const
{
    auto* held = contentAs<std::shared_ptr<ObjectValue>>(m_storage);
    // Returns a shared owner, unlike the other accessors, so the object can outlive this value.
    return held ? *held : nullptr;
}

// This and the numeric conversions below try Boolean, then Number, then String, and give nothing
// for other kinds. A string always gives a result, so unreadable text is false or 0 and cannot be
// told from a real one.
std::optional<bool> Value::boolValue() const
{
    if (auto flag = boolean())
        return *flag;
    if (auto* n = number())
        return n->boolValue();
    if (auto* s = string())
        return stringBoolValue(*s);
    return std::nullopt;
}

std::optional<int32_t> Value::intValue() const
{
    // Booleans are a separate alternative from Number, so number() is null for them and they need
    // this step of their own.
    if (auto flag = boolean())
        return *flag ? 1 : 0;
    if (auto* n = number())
        return n->intValue();
    if (auto* s = string())
        return stringIntValue(*s);
    return std::nullopt;
}

std::optional<int64_t> Value::integerValue() const
{
    if (auto flag = boolean())
        return *flag ? 1 : 0;
    if (auto* n = number())
        return n->int64Value();
    if (auto* s = string())
        return stringIntegerValue(*s);
    return std::nullopt;
}

std::optional<float> Value::floatValue() const
{
    // Goes through doubleValue(), so the accepted kinds are the same and a string is rounded to
    // double first, then to float.
    if (auto value = doubleValue())
        return static_cast<float>(*value);
    return std::nullopt;
}

std::optional<double> Value::doubleValue() const
{
    if (auto flag = boolean())
        return *flag ? 1.0 : 0.0;
    if (auto* n = number())
        return n->doubleValue();
    if (auto* s = string())
        return stringDoubleValue(*s);
    return std::nullopt;
}

// A value that is not a dictionary answers like a dictionary without the key, so lookups can be
// chained after a null check alone.
const Value* Value::find(std::string_view key) const
{
    auto* d = dictionary();
    return d ? d->find(key) : nullptr;
}

const Value* Value::find(const Value& key) const
{
    auto* d = dictionary();
    return d ? d->find(key) : nullptr;
}

// Only arrays and ordered sets have positions; a set or dictionary gives nullptr even when it has
// members.
const Value* Value::at(size_t index) const
{
    if (auto* a = array())
        return a->at(index);
    if (auto* o = orderedSet())
        return o->at(index);
    return nullptr;
}

// Zero also for strings, numbers and null, so a zero count does not show that the value is an
// empty collection.
size_t Value::count() const
{
    if (auto* a = array())
        return a->size();
    if (auto* d = dictionary())
        return d->size();
    if (auto* s = set())
        return s->size();
    if (auto* o = orderedSet())
        return o->size();
    return 0;
}

std::string Value::description() const
{
    // A string on its own is returned raw. Going through description(0) would quote it: a b would
    // come out as "a b", the form meant for inside a collection.
    if (auto* s = string())
        return *s;
    return description(0);
}

std::string Value::description(unsigned indentLevel) const
{
    // Each case dereferences the accessor of its own kind without a test, which holds because
    // kind() and the accessors read the same variant.
    switch (kind()) {
    case Kind::Null:
        return "<null>";
    case Kind::Boolean:
        return *boolean() ? "1" : "0";
    case Kind::Number:
        return number()->description();
    case Kind::String:
        return quotedIfNeeded(*string());
    case Kind::Data:
        return data()->description();
    case Kind::Date:
        return date()->description();
    case Kind::URL:
        return url()->description();
    case Kind::Error:
        return error()->description();
    case Kind::Array:
        return array()->description(indentLevel);
    case Kind::Dictionary:
        return dictionary()->description(indentLevel);
    case Kind::Set:
        return set()->description(indentLevel);
    case Kind::OrderedSet:
        return orderedSet()->description(indentLevel);
    case Kind::Object:
        return object()->objectDescription();
    }
    return {};
}

bool Value::operator==(const Value& other) const
{
    // Values that share a storage are equal without looking inside, and two nulls match here as
    // both pointers are empty.
    if (m_storage == other.m_storage)
        return true;
    Kind a = kind(), b = other.kind();
    bool aNumeric = a == Kind::Boolean || a == Kind::Number;
    bool bNumeric = b == Kind::Boolean || b == Kind::Number;
    // Handled before the kinds are compared, because true equals the number 1 and false equals 0.
    // A boolean is turned into an int8_t number for this; hash() makes the same conversion, and
    // the two must stay in step.
    if (aNumeric && bNumeric) {
        if (a == Kind::Boolean && b == Kind::Boolean)
            return *boolean() == *other.boolean();
        Number x = a == Kind::Boolean ? Number::of(static_cast<int8_t>(*boolean())) : *number();
        Number y = b == Kind::Boolean ? Number::of(static_cast<int8_t>(*other.boolean())) : *other.number();
        return x == y;
    }
    if (a != b)
        return false;
    switch (a) {
    case Kind::Null:
        return true;
    case Kind::String:
        return *string() == *other.string();
    case Kind::Data:
        return *data() == *other.data();
    case Kind::Date:
        return *date() == *other.date();
    case Kind::URL:
        return *url() == *other.url();
    case Kind::Error:
        return *error() == *other.error();
    case Kind::Array:
        return *array() == *other.array();
    case Kind::Dictionary:
        return *dictionary() == *other.dictionary();
    case Kind::Set:
        return *set() == *other.set();
    case Kind::OrderedSet:
        return *orderedSet() == *other.orderedSet();
    case Kind::Object: {
        auto mine = object(), theirs = other.object();
        // The same object is equal without being asked. Otherwise only the left object's
        // isEqualToObject decides, so an implementation has to be symmetric for == to be.
        return mine == theirs || mine->isEqualToObject(*theirs);
    }
    default:
        return false;
    }
}

std::weak_ordering Value::compare(const Value& other) const
{
    Kind a = kind(), b = other.kind();
    // Values of different rank are ordered by kind alone, without reading their content. Past this
    // point the kinds are the same, or a mix of Boolean and Number.
    if (kindRank(a) != kindRank(b))
        return kindRank(a) <=> kindRank(b);
    switch (a) {
    case Kind::Boolean:
    case Kind::Number: {
        // Either side may be the boolean, so each is converted on its own. true compares
        // equivalent to 1 and less than 2.
        Number x = a == Kind::Boolean ? Number::of(static_cast<int8_t>(*boolean())) : *number();
        Number y = b == Kind::Boolean ? Number::of(static_cast<int8_t>(*other.boolean())) : *other.number();
        return x.compare(y);
    }
    case Kind::String:
        return compareStrings(*string(), *other.string());
    case Kind::Data:
        return data()->compare(*other.data());
    case Kind::Date:
        return date()->secondsSinceReferenceDate < other.date()->secondsSinceReferenceDate ? std::weak_ordering::less
            : date()->secondsSinceReferenceDate > other.date()->secondsSinceReferenceDate
            ? std::weak_ordering::greater
            : std::weak_ordering::equivalent;
    case Kind::URL:
        return compareStrings(url()->absoluteString(), other.url()->absoluteString());
    case Kind::Array: {
        const Array& x = *array();
        const Array& y = *other.array();
        // The first differing element decides; when one array is a prefix of the other, the
        // shorter comes first. [1, 5] sorts before [2], and [1] before [1, 0].
        for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
            auto c = x[i].compare(y[i]);
            if (c != 0)
                return c;
        }
        return x.size() <=> y.size();
    }
    case Kind::Object: {
        // No order of their own: a stable one, equal objects equivalent.
        if (*this == other)
            return std::weak_ordering::equivalent;
        // Unequal objects are ordered by hash, and by address when the hashes collide. The order
        // can therefore change from one run to the next and should not be stored.
        size_t x = hash(), y = other.hash();
        if (x != y)
            return x <=> y;
        return std::compare_three_way()(object().get(), other.object().get());
    }
    default:
        // No order of its own: equal values are equivalent, others by count.
        if (*this == other)
            return std::weak_ordering::equivalent;
        return count() < other.count() ? std::weak_ordering::less : std::weak_ordering::greater;
    }
}

// Values that are equal under == must hash alike, or lookups by hash would miss them. A change to
// operator== needs a matching check here; unequal values may share a hash.
size_t Value::hash() const
{
    switch (kind()) {
    case Kind::Null:
        return kNullHash;
    case Kind::Boolean:
        // Hashed as the number 1 or 0, because true == 1 and both must land on the same hash.
        return Number::of(static_cast<int8_t>(*boolean())).hash();
    case Kind::Number:
        return number()->hash();
    case Kind::String:
        return std::hash<std::string>()(*string());
    case Kind::Data:
        return data()->hash();
    case Kind::Date: {
        double seconds = date()->secondsSinceReferenceDate;
        // One hash for every NaN, and for 0 and -0 (+ 0.0 makes -0 into 0).
        return seconds != seconds ? 0x7ff8 : std::hash<double>()(seconds + 0.0);
    }
    case Kind::URL:
        // The constant makes the hash differ from that of a string with the same text, which is
        // never equal to the URL.
        return std::hash<std::string>()(url()->absoluteString()) ^ 0x55;
    case Kind::Error:
        // User info is left out, so errors that differ only there share a hash and are told apart
        // by ==.
        return std::hash<std::string>()(error()->domain()) ^ std::hash<int64_t>()(error()->code());
    case Kind::Array: {
        // Starting from the size and multiplying at each step makes the order count, so [1, 2] and
        // [2, 1] normally hash apart. Each element is hashed in turn, so the cost grows with the
        // whole nested content.
        size_t h = array()->size();
        for (const Value& element : *array())
            h = h * 31 + element.hash();
        return h;
    }
    case Kind::Dictionary:
    case Kind::Set:
    case Kind::OrderedSet:
        // Order-free and cheap: equal containers have equal counts.
        return count() * 0x100000001b3ull + static_cast<size_t>(kind());
    case Kind::Object:
        return object()->objectHash();
    }
    return 0;
}

// Stricter than ==: the kinds must match at every level, so true is not identical to 1, nor [true]
// to [1].
bool Value::isIdenticalTo(const Value& other) const
{
    if (kind() != other.kind())
        return false;
    switch (kind()) {
    case Kind::Number:
        return number()->isIdenticalTo(*other.number());
    case Kind::Array: {
        const Array& x = *array();
        const Array& y = *other.array();
        if (x.size() != y.size())
            return false;
        for (size_t i = 0; i < x.size(); ++i) {
            if (!x[i].isIdenticalTo(y[i]))
                return false;
        }
        return true;
    }
    case Kind::OrderedSet: {
        const OrderedSet& x = *orderedSet();
        const OrderedSet& y = *other.orderedSet();
        if (x.size() != y.size())
            return false;
        // Compared position by position, so the same members in another order are not identical.
        for (size_t i = 0; i < x.size(); ++i) {
            if (!x.at(i)->isIdenticalTo(*y.at(i)))
                return false;
        }
        return true;
    }
    case Kind::Dictionary: {
        const Dictionary& x = *dictionary();
        const Dictionary& y = *other.dictionary();
        if (x.size() != y.size())
            return false;
        // With equal sizes and distinct keys, finding each entry of x in y is enough; y cannot
        // hold an extra one. The order of entries plays no part.
        for (const auto& entry : x) {
            const Value* theirs = y.find(entry.key);
            if (!theirs || !theirs->isIdenticalTo(entry.value))
                return false;
            // The key itself must be identical too, not merely equal (1 is not 1.0).
            for (const auto& candidate : y) {
                // find() returns the value and not the stored key, so y is scanned for the key
                // that equals this one. This makes the comparison quadratic in the number of
                // entries.
                if (candidate.key == entry.key && !candidate.key.isIdenticalTo(entry.key))
                    return false;
            }
        }
        return true;
    }
    case Kind::Set: {
        const Set& x = *set();
        const Set& y = *other.set();
        if (x.size() != y.size())
            return false;
        for (const Value& member : x) {
            // member() returns the set's own element, so an equal but not identical one, 1.0 where
            // x has 1, can be noticed.
            const Value* theirs = y.member(member);
            if (!theirs || !theirs->isIdenticalTo(member))
                return false;
        }
        return true;
    }
    case Kind::Error: {
        const ErrorValue& x = *error();
        const ErrorValue& y = *other.error();
        // User info is compared with isIdenticalTo, so a number type that differs inside it makes
        // the errors differ.
        return x.domain() == y.domain() && x.code() == y.code()
            && x.userInfoValue().isIdenticalTo(y.userInfoValue());
    }
    // The remaining kinds have no finer distinction here, and objects are identical when their own
    // equality says so.
    default:
        return *this == other;
    }
}

namespace {

// Deeper than any writer goes: they refuse such nesting themselves.
constexpr int kMaxObjectSearchDepth = 1024;

// Searches depth first in enumeration order and stops at the first object. The path is assembled
// on the way back: each level puts its own key or index in front of what the level below returned.
std::optional<ObjectPlace> firstObjectAt(const Value& value, int depth)
{
    if (depth > kMaxObjectSearchDepth)
        return std::nullopt;
    auto below = [](const std::string& key, std::optional<ObjectPlace> place) {
        // The object's own level returns an empty path, so the first key is used without a dot.
        // For {a = [1, object]} the path grows from "" to "1" and then to "a.1".
        if (place)
            place->path = place->path.empty() ? key : key + "." + place->path;
        return place;
    };
    switch (value.kind()) {
    case ValueKind::Object:
        return ObjectPlace{{}, value.object()};
    case ValueKind::Array:
        for (size_t i = 0; i < value.count(); ++i)
            if (auto place = below(std::to_string(i), firstObjectAt(*value.at(i), depth + 1)))
                return place;
        return std::nullopt;
    case ValueKind::OrderedSet:
        for (size_t i = 0; i < value.count(); ++i)
            if (auto place = below(std::to_string(i), firstObjectAt(*value.orderedSet()->at(i), depth + 1)))
                return place;
        return std::nullopt;
    case ValueKind::Set:
        // Members of a set have no index or key to name, so this level adds nothing to the path.
        for (const Value& member : *value.set())
            if (auto place = firstObjectAt(member, depth + 1))
                return place;
        return std::nullopt;
    case ValueKind::Dictionary:
        for (const auto& entry : *value.dictionary()) {
            // Keys are searched as well, before their values. An object found in either gets the
            // key's description as its path component, so the path does not tell which of the two
            // held it.
            if (auto place = below(entry.key.description(), firstObjectAt(entry.key, depth + 1)))
                return place;
            if (auto place = below(entry.key.description(), firstObjectAt(entry.value, depth + 1)))
                return place;
        }
        return std::nullopt;
    case ValueKind::Error:
        // User info is searched as a nested value, but the step into the error is not shown in the
        // path.
        return firstObjectAt(value.error()->userInfoValue(), depth + 1);
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<ObjectPlace> firstObject(const Value& value)
{
    return firstObjectAt(value, 0);
}

// Expects a place returned by firstObject(), whose object is never null. An empty path means the
// value itself is the object; with path "a.1" the text begins "the value at 'a.1' is an object".
std::string objectRefusal(const ObjectPlace& place, const char* form)
{
    std::string where = place.path.empty() ? "the value" : "the value at '" + place.path + "'";
    return where + " is an object (" + place.object->objectTypeName() + "), which has no " + form + " form";
}

} // namespace platform::foundation
