// StoredPreference<T>: one key of the standard defaults bound to a preferences object, read afresh at every read.
#pragma once

// A missing key, or a stored value of another shape, reads as the default; a
// set announces the owner's change signal and then stores the value at once.
// Nothing is cached, so a value another window or process wrote is what the
// next read answers. Main thread, as the owner is.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Combine/Subject.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

// How a type is kept: `read` gives none for a value of another shape.
template<typename T>
struct StoredPreferenceForm;

template<>
struct StoredPreferenceForm<bool> {
    static std::optional<bool> read(const platform::foundation::Value& stored) { return stored.boolean(); }
    static platform::foundation::Value write(bool value) { return platform::foundation::Value(value); }
};

template<>
struct StoredPreferenceForm<int64_t> {
    // Whole numbers only; a Boolean, a text or 2.5 is of another shape.
    static std::optional<int64_t> read(const platform::foundation::Value& stored);
    static platform::foundation::Value write(int64_t value) { return platform::foundation::Value(value); }
};

// Texts kept as the JSON text of their array; a text that does not decode, or
// an array holding anything but texts, reads as none.
template<>
struct StoredPreferenceForm<std::vector<std::string>> {
    static std::optional<std::vector<std::string>> read(const platform::foundation::Value& stored);
    static platform::foundation::Value write(const std::vector<std::string>& value);
};

// The texts of an array that holds nothing else, or none; and back.
std::optional<std::vector<std::string>> textsOfArray(const platform::foundation::Array& array);
platform::foundation::Array arrayOfTexts(const std::vector<std::string>& texts);

std::optional<platform::foundation::Value> storedPreferenceObject(const std::string& key);
[[nodiscard]] platform::Result<void> storePreference(const std::string& key, const platform::foundation::Value& value);

template<typename T>
class StoredPreference {
public:
    using Form = StoredPreferenceForm<T>;

    StoredPreference(platform::combine::PassthroughSubject<platform::combine::Void> willChange, std::string key, T defaultValue)
        : m_willChange(std::move(willChange)), m_key(std::move(key)), m_defaultValue(std::move(defaultValue))
    {
    }
    StoredPreference(const StoredPreference&) = delete;
    StoredPreference& operator=(const StoredPreference&) = delete;

    const std::string& key() const { return m_key; }
    const T& defaultValue() const { return m_defaultValue; }

    T get() const
    {
        std::optional<platform::foundation::Value> stored = storedPreferenceObject(m_key);
        if (!stored)
            return m_defaultValue;
        std::optional<T> value = Form::read(*stored);
        return value ? std::move(*value) : m_defaultValue;
    }
    [[nodiscard]] platform::Result<void> set(const T& value)
    {
        m_willChange.send(platform::combine::Void());
        return storePreference(m_key, Form::write(value));
    }

private:
    platform::combine::PassthroughSubject<platform::combine::Void> m_willChange;
    const std::string m_key;
    const T m_defaultValue;
};
