// NSDictionary+HDX: typed and defaulted reads, value mapping, safe stores and the store-archive form.
#pragma once

#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

// The value stored for `key` when there is one and, when `kind` is given, it is
// of that kind (booleans count as numbers); else nothing. The pointer lives as
// long as the dictionary.
const platform::foundation::Value* hdx_objectForKey(const platform::foundation::Dictionary& dictionary,
    const platform::foundation::Value& key, std::optional<platform::foundation::ValueKind> kind);

const platform::foundation::Array* hdx_arrayForKey(
    const platform::foundation::Dictionary& dictionary, const platform::foundation::Value& key);
const platform::foundation::Data* hdx_dataForKey(
    const platform::foundation::Dictionary& dictionary, const platform::foundation::Value& key);
const platform::foundation::Dictionary* hdx_dictionaryForKey(
    const platform::foundation::Dictionary& dictionary, const platform::foundation::Value& key);
// A number or a boolean, as a value so that either can be read.
const platform::foundation::Value* hdx_numberForKey(
    const platform::foundation::Dictionary& dictionary, const platform::foundation::Value& key);
const std::string* hdx_stringForKey(
    const platform::foundation::Dictionary& dictionary, const platform::foundation::Value& key);

// The value stored for `key` of any kind, or nothing.
const platform::foundation::Value* hdx_safeObjectForKey(
    const platform::foundation::Dictionary& dictionary, const platform::foundation::Value& key);

// The stored value converted by the platform's rules (numbers, booleans and
// strings convert: "5" reads as 5); the default for anything else or nothing.
bool hdx_boolForKey(const platform::foundation::Dictionary& dictionary, const platform::foundation::Value& key,
    bool defaultValue);
int32_t hdx_intForKey(const platform::foundation::Dictionary& dictionary, const platform::foundation::Value& key,
    int32_t defaultValue);
float hdx_floatForKey(const platform::foundation::Dictionary& dictionary, const platform::foundation::Value& key,
    float defaultValue);
double hdx_doubleForKey(const platform::foundation::Dictionary& dictionary, const platform::foundation::Value& key,
    double defaultValue);
std::string hdx_stringForKey(const platform::foundation::Dictionary& dictionary,
    const platform::foundation::Value& key, std::string defaultValue);
platform::foundation::Data hdx_dataForKey(const platform::foundation::Dictionary& dictionary,
    const platform::foundation::Value& key, platform::foundation::Data defaultValue);

// The callable's result for each value, in the dictionary's enumeration order.
template<typename Callable>
    requires std::is_invocable_r_v<platform::foundation::Value, Callable, const platform::foundation::Value&>
platform::foundation::Array hdx_mapValues(const platform::foundation::Dictionary& dictionary, Callable&& callable)
{
    platform::foundation::Array results;
    for (const platform::foundation::Dictionary::Entry& entry : dictionary)
        results.append(callable(entry.value));
    return results;
}

// Stores `object` under `key` only when both are present.
void hdx_safeSetObject(platform::foundation::Dictionary& dictionary, const platform::foundation::Value* object,
    const platform::foundation::Value* key);

// The dictionary as a keyed archive (the root object, binary property list).
[[nodiscard]] platform::Result<platform::foundation::Data> hdx_archiveData(
    const platform::foundation::Dictionary& dictionary);

// hdx_archiveData() in fresh pages, as hdx_storeArchiveDataMIG() below hands them out.
void* hdx_archiveDataMIG(const platform::foundation::Dictionary& dictionary, uint32_t& length);

// The dictionary as a store archive; fails only for values the format cannot
// carry (dates, ordered sets).
[[nodiscard]] platform::Result<platform::foundation::Data> hdx_storeArchiveData(
    const platform::foundation::Dictionary& dictionary);

// The store archive copied into fresh anonymous pages, ready to travel as
// out-of-line data of a message, which hands the pages to the receiver; the
// receiver releases them with munmap(pages, length). Nothing and length 0
// when no archive is made or no pages could be had.
void* hdx_storeArchiveDataMIG(const platform::foundation::Dictionary& dictionary, uint32_t& length);

// `bytes` copied into fresh anonymous pages, as hdx_storeArchiveDataMIG()
// hands them out. Nothing and length 0 for more than 4 GiB - 1 bytes or when
// no pages could be had.
void* HDXCopyToPages(std::span<const uint8_t> bytes, uint32_t& length);
