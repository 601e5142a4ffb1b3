// ClientRegistry: entries in, policies and affected entries out.
#include "ClientRegistry.h"

#include "Archive.h"

#include "platform/Foundation/Array.h"

namespace foundation = platform::foundation;
using foundation::Dictionary;
using foundation::Value;

namespace orbaudiod {

namespace {

// Missing, non-string and empty values all give null, so one test covers the three. The pointer
// leads into `entry` and lasts only as long as that value stays in place.
const std::string* text(const Dictionary& entry, std::string_view key)
{
    const Value* value = entry.find(key);
    return value && value->string() && !value->string()->empty() ? value->string() : nullptr;
}

} // namespace

Dictionary ClientRegistry::policy(const std::string& client) const
{
    auto found = m_entries.find(client);
    if (found == m_entries.end())
        return Dictionary {};
    // Dereferenced without a test because update() is the only writer of m_entries and stores no
    // entry without a policy.
    return Dictionary {{"policy", *text(found->second, "policy")}};
}

platform::Result<Dictionary> ClientRegistry::update(const Dictionary& body)
{
    const Value* client = body.find("client");
    if (!client || !client->dictionary())
        return daemonError("client not valid");
    const Dictionary& entry = *client->dictionary();
    const std::string* policy = text(entry, "policy");
    // `!policy` has to stay ahead of the comparisons, which dereference it.
    if (!text(entry, "bundleID") || !text(entry, "name") || !text(entry, "path") || !policy
        || (*policy != "none" && *policy != "device" && *policy != "application"))
        return daemonError("client not valid");
    // An entry with a known bundleID replaces the earlier one whole; nothing is merged.
    m_entries[*text(entry, "bundleID")] = entry;
    return Dictionary {};
}

platform::Result<Dictionary> ClientRegistry::affected(const Dictionary& body) const
{
    const Value* action = body.find("action");
    const std::string* name = action ? action->string() : nullptr;
    if (!name || (*name != "install" && *name != "uninstall" && *name != "update" && *name != "reinstall"))
        return daemonError("action not valid");
    foundation::Array clients;
    for (const auto& [bundleID, entry] : m_entries) {
        const std::string& policy = *text(entry, "policy");
        // With one entry of each policy, "install" lists just the "application" one, while
        // "uninstall", "update" and "reinstall" list "application" and "device". A "none" entry is
        // never listed. The map's order makes the list sorted by bundle identifier.
        if (policy == "application" || (policy == "device" && *name != "install"))
            clients.append(Value(entry));
    }
    return Dictionary {{"clients", Value(std::move(clients))}};
}

} // namespace orbaudiod
