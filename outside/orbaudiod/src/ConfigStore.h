// ConfigStore: configurations the daemon keeps by UID (graphs, virtual devices), as the archives clients sent.
#pragma once

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"

#include <map>
#include <string>
#include <vector>

namespace orbaudiod {

// Answers with the error texts clients recognise: "<thing> not found",
// "UID already exists", "config not valid", "UID not valid". Serving thread only.
class ConfigStore {
public:
    // `notFound` is the text for an unknown UID ("graph not found", "device not found").
    explicit ConfigStore(std::string notFound) : m_notFound(std::move(notFound)) { }

    // {"config": an archive with a non-empty "uid"}; the archive is kept as sent, "class" and all.
    [[nodiscard]] platform::Result<platform::foundation::Dictionary> create(const platform::foundation::Dictionary& body);
    [[nodiscard]] platform::Result<platform::foundation::Dictionary> update(const platform::foundation::Dictionary& body);
    // {"uid"}.
    [[nodiscard]] platform::Result<platform::foundation::Dictionary> remove(const platform::foundation::Dictionary& body);
    // {"uid"} → {"config"}.
    [[nodiscard]] platform::Result<platform::foundation::Dictionary> find(const platform::foundation::Dictionary& body) const;
    // → {"uids"}, in the order they were created.
    platform::foundation::Dictionary uids() const;

private:
    [[nodiscard]] platform::Result<std::pair<std::string, platform::foundation::Dictionary>> config(
        const platform::foundation::Dictionary& body) const;
    [[nodiscard]] platform::Result<std::string> uid(const platform::foundation::Dictionary& body) const;

    std::string m_notFound;
    std::map<std::string, platform::foundation::Dictionary> m_configs;
    std::vector<std::string> m_order;
};

} // namespace orbaudiod
