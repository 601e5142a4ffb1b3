// StoredPreference: the stored forms of its types, over the standard defaults.
#include "StoredPreference.h"

#include <cstdint>

#include "DefaultsTextForms.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Foundation/Array.h"

using platform::foundation::Array;
using platform::foundation::Value;

// Converts integers and text lists to and from stored values, and relays reads and writes to the
// standard defaults. A text list is stored nested, texts in an array and the array as one text;
// reading unwraps it in reverse, and a failed step gives none, which StoredPreference::get() turns
// into the default.
std::optional<int64_t> StoredPreferenceForm<int64_t>::read(const Value& stored)
{
    const platform::foundation::Number* number = stored.number();
    if (!number)
        return std::nullopt;
    if (!number->isFloatingPoint())
        return number->int64Value();
    // A whole number written as a real one (2.0) is still that number; 2.5 is not.
    const double real = number->doubleValue();
    // The range test must come first, since casting a double outside int64_t's range is undefined.
    // Its negated form also refuses NaN, which fails both comparisons. A fraction is lost in the
    // cast: -3.75 becomes -3, differs, and gives none.
    if (!(real >= -9.2e18 && real <= 9.2e18) || real != static_cast<double>(static_cast<int64_t>(real)))
        return std::nullopt;
    return static_cast<int64_t>(real);
}

std::optional<std::vector<std::string>> StoredPreferenceForm<std::vector<std::string>>::read(const Value& stored)
{
    const std::string* text = stored.string();
    if (!text)
        return std::nullopt;
    std::optional<Array> array = arrayFromRawValue(*text);
    return array ? textsOfArray(*array) : std::nullopt;
}

Value StoredPreferenceForm<std::vector<std::string>>::write(const std::vector<std::string>& value)
{
    return Value(arrayRawValue(arrayOfTexts(value)));
}

std::optional<std::vector<std::string>> textsOfArray(const Array& array)
{
    std::vector<std::string> texts;
    texts.reserve(array.size());
    for (const Value& element : array) {
        const std::string* text = element.string();
        if (!text)
            return std::nullopt;
        texts.push_back(*text);
    }
    // An empty array gives an empty list, not none, so a stored empty list does not fall back to
    // the default.
    return texts;
}

Array arrayOfTexts(const std::vector<std::string>& texts)
{
    Array array;
    for (const std::string& text : texts)
        array.append(Value(text));
    return array;
}

std::optional<Value> storedPreferenceObject(const std::string& key)
{
    return platform::defaults::standardUserDefaults()->objectForKey(key);
}

platform::Result<void> storePreference(const std::string& key, const Value& value)
{
    return platform::defaults::standardUserDefaults()->setObject(key, value);
}
