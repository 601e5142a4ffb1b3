// HDXProcessReferenceWith: the cache of references by triple.
#include "HDXProcessReferenceWith.h"

#include <mutex>
#include <unordered_map>

#include "platform/Foundation/Dictionary.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

size_t HDXProcessReferenceHash::Hasher::operator()(const HDXProcessReferenceHash& key) const
{
    // Presence bytes keep ("a", none) and (none, "a") apart.
    std::string fed;
    auto feed = [&fed](const std::optional<std::string>& text) {
        fed.push_back(text ? 1 : 0);
        if (text)
            fed += *text;
    };
    feed(key.bundleID);
    feed(key.processName);
    fed.push_back(key.heirarchal ? 1 : 0);
    return std::hash<std::string>()(fed);
}

HDXProcessReference HDXProcessReferenceWith(const std::optional<std::string>& bundleID,
    const std::optional<std::string>& processName, bool hierarchal)
{
    using Cache = std::unordered_map<HDXProcessReferenceHash, HDXProcessReference, HDXProcessReferenceHash::Hasher>;
    static std::mutex mutex;
    static auto* cache = new Cache; // never destroyed: references are handed out until the process ends
    // Held while the reference is made, so two threads asking alike get one object.
    std::lock_guard lock(mutex);
    HDXProcessReferenceHash key{bundleID, processName, hierarchal};
    if (auto it = cache->find(key); it != cache->end())
        return it->second;
    Dictionary attributes;
    if (bundleID)
        attributes.set(Value(HDXProcessBundleIDKey), Value(*bundleID));
    if (processName)
        attributes.set(Value(HDXProcessNameKey), Value(*processName));
    attributes.set(Value(HDXProcessHierarchalKey), Value(hierarchal));
    return cache->emplace(std::move(key), HDXProcessReference::initWithAttributes(std::move(attributes))).first->second;
}

HDXProcessReference HDXProcessReferenceWithString(std::string_view text, bool hierarchal)
{
    if (text.find('.') == std::string_view::npos)
        return HDXProcessReferenceWith(std::nullopt, std::string(text), hierarchal);
    return HDXProcessReferenceWith(std::string(text), std::nullopt, hierarchal);
}
