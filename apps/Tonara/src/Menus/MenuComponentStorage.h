// MenuComponentStorage: one menu component's settings by key, and how a reader takes a value of the type it expects.
#pragma once

// A value: the dictionary is copied when read and changes only when written
// back (MenuStorage::write). A value of another type than the reader's reads
// as absent. Main thread.

#include <any>
#include <map>

#include "MenuStorageKey.h"

using MenuComponentStorage = std::map<MenuStorageKey, std::any>;

// The value under `key` when it is a T; none when absent or of another type.
template<typename T>
const T* menuStorageValue(const MenuComponentStorage& storage, MenuStorageKey key)
{
    auto found = storage.find(key);
    return found == storage.end() ? nullptr : std::any_cast<T>(&found->second);
}

// True only for a stored Boolean true.
inline bool menuStorageIsTrue(const MenuComponentStorage& storage, MenuStorageKey key)
{
    const bool* value = menuStorageValue<bool>(storage, key);
    return value && *value;
}
