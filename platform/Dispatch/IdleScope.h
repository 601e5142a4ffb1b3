// IdleScope: a managed thread's wait outside the dispatch layer, during which a World may move on.
#pragma once

namespace platform::dispatch {

// Marks the calling managed thread as waiting outside this layer (epoll_wait,
// a blocking read) so that the World may move on meanwhile. Wake-ups from such
// waits are real events; they are not ordered with the virtual clock.
class IdleScope {
public:
    IdleScope();
    ~IdleScope();
    IdleScope(const IdleScope&) = delete;
    IdleScope& operator=(const IdleScope&) = delete;

private:
    bool m_managed;
};

} // namespace platform::dispatch
