// platform::system::SystemRoot: the directory that stands for "/" wherever the system names a system-wide path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::system {

// The installer's layout (/Library/..., /System/Library/...) lies below this
// root, so a user or a test installs into a scratch tree. The root is
// $TONARA_SYSTEM_ROOT when set, and the machine's real root only when that
// says "/"; otherwise a tree of the user's own, $XDG_DATA_HOME/tonara/system-root
// (~/.local/share/tonara/system-root, the home taken from the user database
// when $HOME is unset), so nothing reaches the real system unless asked. It is
// never a folder others share (such as one under /tmp, which anyone could make
// first): a process without a root of its own ends with a line saying so
// rather than run on one. Any thread.
class SystemRoot {
public:
    static std::string current();
    // Replaces the root for this process (tests); nothing returns to the environment's.
    static void setCurrent(std::optional<std::string> root);

    // `absolute` (beginning with "/") below the root: "/Library/Audio" under
    // "/tmp/root" is "/tmp/root/Library/Audio"; under "/" it stays as it is.
    static std::string path(std::string_view absolute);
};

} // namespace platform::system
