// ConfigStore: create, update, delete and find by UID.
#include "ConfigStore.h"

#include "Archive.h"

#include "platform/Foundation/Array.h"

#include <algorithm>

namespace foundation = platform::foundation;
using foundation::Dictionary;
using foundation::Value;

namespace orbaudiod {

// Shared by create() and update(), so both refuse a bad body with the same texts. The
// configuration is checked before its UID, and the pair holds copies that do not depend on `body`.
platform::Result<std::pair<std::string, Dictionary>> ConfigStore::config(const Dictionary& body) const
{
    const Value* config = body.find("config");
    if (!config || !config->dictionary())
        return daemonError("config not valid");
    const Value* uid = config->dictionary()->find("uid");
    if (!uid || !uid->string() || uid->string()->empty())
        return daemonError("UID not valid");
    return std::pair {*uid->string(), *config->dictionary()};
}

platform::Result<std::string> ConfigStore::uid(const Dictionary& body) const
{
    const Value* uid = body.find("uid");
    if (!uid || !uid->string() || uid->string()->empty())
        return daemonError("UID not valid");
    return *uid->string();
}

platform::Result<Dictionary> ConfigStore::create(const Dictionary& body)
{
    auto entry = config(body);
    if (!entry)
        return entry.error();
    auto& [uid, archive] = entry.value();
    // Refusing a duplicate before either container changes keeps the rule the class rests on:
    // m_order and m_configs hold the same UIDs, each once.
    if (m_configs.count(uid))
        return daemonError("UID already exists");
    m_order.push_back(uid);
    m_configs.emplace(uid, archive);
    return Dictionary {};
}

platform::Result<Dictionary> ConfigStore::update(const Dictionary& body)
{
    auto entry = config(body);
    if (!entry)
        return entry.error();
    auto found = m_configs.find(entry.value().first);
    if (found == m_configs.end())
        return daemonError(m_notFound);
    // The new archive replaces the old one whole, so keys it lacks are gone. m_order is untouched,
    // and the UID keeps its place in the list.
    found->second = entry.value().second;
    return Dictionary {};
}

platform::Result<Dictionary> ConfigStore::remove(const Dictionary& body)
{
    auto key = uid(body);
    if (!key)
        return key.error();
    // erase() returns how many entries it removed, so 0 means an unknown UID, and m_order is then
    // left alone.
    if (!m_configs.erase(key.value()))
        return daemonError(m_notFound);
    // The search must succeed, because erasing the end iterator is undefined; it does, as create()
    // adds each UID to both containers.
    m_order.erase(std::find(m_order.begin(), m_order.end(), key.value()));
    return Dictionary {};
}

platform::Result<Dictionary> ConfigStore::find(const Dictionary& body) const
{
    auto key = uid(body);
    if (!key)
        return key.error();
    auto found = m_configs.find(key.value());
    if (found == m_configs.end())
        return daemonError(m_notFound);
    return Dictionary {{"config", Value(found->second)}};
}

Dictionary ConfigStore::uids() const
{
    foundation::Array uids;
    // Walks m_order because the map would give the UIDs sorted. Creating b, a and c, then removing
    // b and creating it again, lists a, c, b.
    for (const std::string& uid : m_order)
        uids.append(Value(uid));
    return Dictionary {{"uids", Value(std::move(uids))}};
}

} // namespace orbaudiod
