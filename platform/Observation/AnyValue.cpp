// AnyValue: text literals become strings, and values asked for the value of a key.
#include "platform/Observation/AnyValue.h"

#include "platform/Foundation/Value.h"

#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace platform::observation {

namespace {

struct Codings {
    std::mutex mutex;
    std::unordered_map<std::type_index, AnyValue::KeyValueCoding> byType; // Guarded by mutex.
};

Codings& codings()
{
    static Codings* registry = new Codings;
    return *registry;
}

} // namespace

AnyValue::AnyValue(const char* text) : AnyValue(std::string(text ? text : "")) { }

AnyValue AnyValue::valueForKey(const std::string& key) const
{
    if (!m_holder)
        return AnyValue();
    if (const auto* value = get<foundation::Value>()) {
        const foundation::Dictionary* dictionary = value->dictionary();
        const foundation::Value* entry = dictionary ? dictionary->find(std::string_view(key)) : nullptr;
        return entry ? AnyValue(*entry) : AnyValue();
    }
    KeyValueCoding coding = nullptr;
    {
        std::lock_guard lock(codings().mutex);
        auto found = codings().byType.find(std::type_index(m_holder->type()));
        if (found != codings().byType.end())
            coding = found->second;
    }
    return coding ? coding(*this, key) : AnyValue();
}

void AnyValue::registerKeyValueCoding(const std::type_info& type, KeyValueCoding coding)
{
    std::lock_guard lock(codings().mutex);
    codings().byType[std::type_index(type)] = coding;
}

} // namespace platform::observation
