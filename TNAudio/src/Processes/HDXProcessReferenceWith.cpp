// HDXProcessReferenceWith: the cache of references by triple.
#include "HDXProcessReferenceWith.h"

#include <map>
#include <mutex>
#include <tuple>

#include "platform/Foundation/Dictionary.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

HDXProcessReference HDXProcessReferenceWith(const std::optional<std::string>& bundleID,
    const std::optional<std::string>& processName, bool hierarchal)
{
    using Key = std::tuple<std::optional<std::string>, std::optional<std::string>, bool>;
    static std::mutex mutex;
    static auto* cache = new std::map<Key, HDXProcessReference>;
    std::lock_guard lock(mutex);
    Key key{bundleID, processName, hierarchal};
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
