// StorageContext and LoadContext: why a record is written or read, given to encoders and decoders as sets.
#pragma once

// A model is always encoded, and decoded, for a set of contexts. Two contexts
// are equal when they are the same case with equal payloads: a stored
// arrangement by identity, ignored settings as sets. Sets of contexts hold
// each context once and compare as sets.
//
//     StorageContexts contexts{StorageContext::store(), StorageContext::isModifiedCheck({IgnoredConfigSettings::volumes})};
//     if (contexts.contains(StorageContext::Kind::dragndrop)) ...
//     for (const StorageContext& context : contexts) if (context.kind == StorageContext::Kind::isModifiedCheck) ...

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

#include "IgnoredConfigSettings.h"

class StorableModel;

struct StorageContext {
    // In declared order, which is also their hash order.
    enum class Kind { store, undo, defaults, quickConfig, dragndrop, isModifiedCheck };

    Kind kind = Kind::store;
    std::shared_ptr<StorableModel> config;  // quickConfig: the stored arrangement being saved.
    IgnoredSettings ignored;                // isModifiedCheck.

    static StorageContext store() { return {Kind::store}; }
    static StorageContext undo() { return {Kind::undo}; }
    static StorageContext defaults() { return {Kind::defaults}; }
    static StorageContext quickConfig(std::shared_ptr<StorableModel> config) { return {Kind::quickConfig, std::move(config)}; }
    static StorageContext dragndrop() { return {Kind::dragndrop}; }
    static StorageContext isModifiedCheck(IgnoredSettings ignored) { return {Kind::isModifiedCheck, nullptr, std::move(ignored)}; }

    bool operator==(const StorageContext& other) const = default;
};

struct LoadContext {
    // In declared order, which is also their hash order.
    enum class Kind { load, quickConfig, undoRedo, newProfile };

    Kind kind = Kind::load;
    IgnoredSettings ignored;  // load and quickConfig.

    static LoadContext load(IgnoredSettings ignored = {}) { return {Kind::load, std::move(ignored)}; }
    static LoadContext quickConfig(IgnoredSettings ignored = {}) { return {Kind::quickConfig, std::move(ignored)}; }
    static LoadContext undoRedo() { return {Kind::undoRedo}; }
    static LoadContext newProfile() { return {Kind::newProfile}; }

    bool operator==(const LoadContext& other) const = default;
};

template<typename Context>
class ContextSet {
public:
    ContextSet() = default;
    ContextSet(std::initializer_list<Context> contexts)
    {
        for (const Context& context : contexts)
            insert(context);
    }

    void insert(Context context)
    {
        if (std::find(m_contexts.begin(), m_contexts.end(), context) == m_contexts.end())
            m_contexts.push_back(std::move(context));
    }
    bool contains(typename Context::Kind kind) const
    {
        return std::any_of(m_contexts.begin(), m_contexts.end(), [kind](const Context& context) { return context.kind == kind; });
    }
    bool contains(const Context& context) const
    {
        return std::find(m_contexts.begin(), m_contexts.end(), context) != m_contexts.end();
    }
    bool empty() const { return m_contexts.empty(); }
    size_t size() const { return m_contexts.size(); }
    auto begin() const { return m_contexts.begin(); }
    auto end() const { return m_contexts.end(); }

    bool operator==(const ContextSet& other) const
    {
        return size() == other.size()
            && std::all_of(m_contexts.begin(), m_contexts.end(), [&](const Context& context) { return other.contains(context); });
    }

private:
    std::vector<Context> m_contexts;  // Each once, in insertion order.
};

using StorageContexts = ContextSet<StorageContext>;
using LoadContexts = ContextSet<LoadContext>;

// What a decode for these contexts leaves as it is: the ignored settings of
// a load from the models file and of an applied arrangement alike.
inline IgnoredSettings settingsLeftAlone(const LoadContexts& contexts)
{
    IgnoredSettings left;
    for (const LoadContext& context : contexts) {
        if (context.kind == LoadContext::Kind::load || context.kind == LoadContext::Kind::quickConfig)
            left.insert(context.ignored.begin(), context.ignored.end());
    }
    return left;
}
