// WindowInterposition: the process's replacements of window members, and calls of the members' own behaviour.
#include "platform/AppKit/WindowInterposition.h"

namespace platform::appkit {

namespace {

WindowInterposition& replacements()
{
    static auto* installed = new WindowInterposition;
    return *installed;
}

// Main thread: the next replaceable member entered runs its own behaviour.
bool s_original = false;

} // namespace

void setWindowInterposition(WindowInterposition replaced)
{
    replacements() = std::move(replaced);
}

const WindowInterposition& windowInterposition()
{
    return replacements();
}

void withOriginal(const std::function<void()>& call)
{
    s_original = true;
    call();
    s_original = false;
}

bool detail::interposes(bool replaced)
{
    const bool original = std::exchange(s_original, false);
    return replaced && !original;
}

} // namespace platform::appkit
