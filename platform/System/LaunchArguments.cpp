// platform::system::launchArguments: /proc/self/cmdline split at its terminating zeros.
#include "platform/System/LaunchArguments.h"

#include "platform/System/FileContents.h"

namespace platform::system {

const std::vector<std::string>& launchArguments()
{
    // Never destroyed: any thread may ask while the process exits.
    static const auto& arguments = *new const std::vector<std::string>([] {
        std::vector<std::string> pieces;
        const auto text = readFileContents("/proc/self/cmdline");
        if (!text)
            return pieces;
        size_t at = 0;
        while (at < text->size()) {
            size_t end = text->find('\0', at);
            if (end == std::string::npos)
                end = text->size();
            pieces.push_back(text->substr(at, end - at));
            at = end + 1;
        }
        return pieces;
    }());
    return arguments;
}

} // namespace platform::system
