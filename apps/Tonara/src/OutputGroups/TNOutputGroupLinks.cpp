// TNOutputGroupLinks: the installed links, each copied out under its own lock.
#include "TNOutputGroupLinks.h"

#include <mutex>

namespace {

// One slot for each link type: the link together with the mutex that read() and write() hold while
// they copy or replace it.
template<typename Link>
struct Installed {
    std::mutex mutex;
    Link link;  // Guarded by mutex.
};

// The static belongs to the instantiation, so the two link types never share a slot. Until
// something is installed, the link's functions are empty.
template<typename Link>
Installed<Link>& installed()
{
    static Installed<Link> held;
    return held;
}

// The caller gets its own copy and runs its functions after the lock is gone.
template<typename Link>
Link read()
{
    auto& held = installed<Link>();
    std::lock_guard lock(held.mutex);
    return held.link;
}

template<typename Link>
void write(Link link)
{
    auto& held = installed<Link>();
    std::lock_guard lock(held.mutex);
    held.link = std::move(link);
}

} // namespace

TNOutputGroupListLink TNOutputGroupListLink::current()
{
    return read<TNOutputGroupListLink>();
}

void TNOutputGroupListLink::install(TNOutputGroupListLink link)
{
    write(std::move(link));
}

TNOutputGroupGraphLink TNOutputGroupGraphLink::current()
{
    return read<TNOutputGroupGraphLink>();
}

void TNOutputGroupGraphLink::install(TNOutputGroupGraphLink link)
{
    write(std::move(link));
}
