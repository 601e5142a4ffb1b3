// platform::appkit openURL: the record of URLs opened.
#include "platform/AppKit/URLOpening.h"

#include "platform/AppKit/MainThreadChecker.h"

namespace platform::appkit {
namespace {

std::vector<foundation::URL>& opened()
{
    static auto* urls = new std::vector<foundation::URL>;
    return *urls;
}

} // namespace

bool openURL(const foundation::URL& url)
{
    requireMainThread("NSWorkspace openURL:");
    auto& urls = opened();
    if (urls.size() >= 256)
        urls.erase(urls.begin());
    urls.push_back(url);
    return true;
}

std::vector<foundation::URL> openedURLs()
{
    return opened();
}

void resetOpenedURLs()
{
    opened().clear();
}

} // namespace platform::appkit
