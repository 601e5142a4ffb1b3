// platform::appkit openURL: the record of URLs opened.
#include "platform/AppKit/URLOpening.h"

#include "platform/AppKit/MainThreadChecker.h"
#include "platform/AppKit/X11Display.h"

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>

extern char** environ;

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
    // On a real display the person's desktop opens it. The URL travels as one argument, never through a shell.
    if (X11Display::current()) {
        std::string program = "xdg-open";
        std::string text = url.absoluteString();
        char* argv[] = {program.data(), text.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
            return false;
        // xdg-open hands the URL on and ends; reaped off the main thread's way.
        std::thread([pid] {
            int status = 0;
            waitpid(pid, &status, 0);
        }).detach();
    }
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
