// RemoteFd: sole ownership of one file descriptor of the cross-process transport.
#pragma once

#include <unistd.h>

#include <utility>

namespace platform::mach {

// Closes its descriptor when destroyed; -1 holds nothing. Move-only.
class RemoteFd {
public:
    RemoteFd() = default;
    explicit RemoteFd(int fd)
        : m_fd(fd)
    {
    }
    RemoteFd(RemoteFd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    RemoteFd& operator=(RemoteFd&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    RemoteFd(const RemoteFd&) = delete;
    RemoteFd& operator=(const RemoteFd&) = delete;
    ~RemoteFd() { reset(); }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

} // namespace platform::mach
