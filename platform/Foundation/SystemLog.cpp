// platform::foundation::systemLog: standard error, or the capture a test installed.
#include "platform/Foundation/SystemLog.h"

#include <cerrno>
#include <memory>
#include <mutex>

#include <sys/syscall.h>
#include <unistd.h>

namespace platform::foundation {

namespace {

std::mutex& captureMutex()
{
    // Allocated once and never destroyed, so logging from destructors at process exit still finds
    // a live mutex.
    static auto* mutex = new std::mutex();
    return *mutex;
}

// The slot must only be touched while captureMutex() is held.
std::shared_ptr<std::function<void(const std::string&)>>& captureSlot()
{
    static auto* slot = new std::shared_ptr<std::function<void(const std::string&)>>();
    return *slot;
}

} // namespace

void systemLog(std::string_view message)
{
    std::shared_ptr<std::function<void(const std::string&)>> capture;
    {
        std::lock_guard lock(captureMutex());
        // Copying the pointer keeps the function alive if another thread replaces it, and calling
        // it after the lock is released lets a capture log or change the capture without deadlock.
        capture = captureSlot();
    }
    if (capture) {
        (*capture)(std::string(message));
        return;
    }
    std::string line = program_invocation_short_name;
    line += "[" + std::to_string(getpid()) + ":" + std::to_string(syscall(SYS_gettid)) + "] ";
    line += message;
    line += '\n';
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

void setSystemLogCapture(std::function<void(const std::string& message)> capture)
{
    auto slot = capture ? std::make_shared<std::function<void(const std::string&)>>(std::move(capture)) : nullptr;
    // Declared after slot, so the lock is released first and the swapped-out capture is destroyed
    // outside it.
    std::lock_guard lock(captureMutex());
    captureSlot().swap(slot);
}

} // namespace platform::foundation
