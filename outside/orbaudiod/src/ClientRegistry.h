// ClientRegistry: the applications that use the driver, each with the install policy it asked for.
#pragma once

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"

#include <map>
#include <string>

namespace orbaudiod {

// Entries are kept by bundle identifier. A client is known by the identifier
// it connected with (4600), so it reads and removes only its own entry.
// Serving thread only.
class ClientRegistry {
public:
    // 4860: {"policy"} of the client's entry, or nothing when it has none.
    platform::foundation::Dictionary policy(const std::string& client) const;
    // 4861: {"client": an entry archive with the four string keys}.
    [[nodiscard]] platform::Result<platform::foundation::Dictionary> update(const platform::foundation::Dictionary& body);
    // 4862: the client's own entry.
    void remove(const std::string& client) { m_entries.erase(client); }
    // 4864.
    void reset() { m_entries.clear(); }
    // 4863: {"action"} → {"clients"}: the entries an action would disturb.
    // Installing disturbs applications that manage the driver themselves;
    // removing, updating or reinstalling also disturbs those that use its devices.
    [[nodiscard]] platform::Result<platform::foundation::Dictionary> affected(const platform::foundation::Dictionary& body) const;

private:
    std::map<std::string, platform::foundation::Dictionary> m_entries;
};

} // namespace orbaudiod
