// TNSupportSite: the support site's host from the bundle, checked, and its pages.
#include "TNSupportSite.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "platform/Foundation/Bundle.h"

namespace {

using platform::foundation::URL;

constexpr const char* kSiteHostInfoKey = "TNWebSiteHost";
constexpr const char* kFallbackSiteHost = "www.velmora.com";

// Only a host name with an optional port may go before the page's path.
bool isHostName(const std::string& host)
{
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':';
    });
}

} // namespace

URL TNSupportPage(const char* path)
{
    const std::shared_ptr<const platform::foundation::Bundle> bundle = platform::foundation::Bundle::mainBundle();
    const platform::foundation::Value* stored = bundle ? bundle->objectForInfoDictionaryKey(kSiteHostInfoKey) : nullptr;
    const std::string* host = stored ? stored->string() : nullptr;
    const std::string site = host && isHostName(*host) ? *host : std::string(kFallbackSiteHost);
    std::optional<URL> page = URL::fromString("https://" + site + path);
    return page ? *page : *URL::fromString(std::string("https://") + kFallbackSiteHost + path);
}
