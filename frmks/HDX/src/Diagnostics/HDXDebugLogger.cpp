// HDXDebugLogger: the "ORB" debugger of the framework's debug centre, which prints the trace ring to standard error.
#include "HDXDebugLogger.h"

#include "ClassRegistry.h"

#include "HDXDebugLogTail.h"
#include "HDXDebugger.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace {

// Never destroyed: the tail runs until the process ends.
std::atomic<HDXDebugLogTail*> s_tail{nullptr};

void writeToStandardError(std::string_view text)
{
    while (!text.empty()) {
        ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text.remove_prefix(size_t(written));
    }
}

} // namespace

std::shared_ptr<MWDebugger> HDXDebugLogger::alloc()
{
    // The framework is outside this library; without its debugger class
    // there is nothing to register with, and no debugger.
    if (!marrow::ClassRegistry::lookUpClass("MWDebugger"))
        return nullptr;
    if (!marrow::ClassRegistry::registerSubclass("HDXDebugger", "MWDebugger"))
        return nullptr;
    return std::shared_ptr<MWDebugger>(new HDXDebugger);
}

std::string HDXDebugLogger::debuggerName()
{
    return "ORB";
}

void HDXDebugLogger::activateInstance(const MWDebugger&)
{
    static std::once_flag once;
    std::call_once(once, [] {
        s_tail.store(new HDXDebugLogTail(writeToStandardError));
        setEnabled(true);
    });
}

void HDXDebugLogger::setEnabled(bool enabled)
{
    if (HDXDebugLogTail* tail = s_tail.load())
        tail->setEnabled(enabled);
}

void HDXDebugLogger::_vlogf(std::string_view format, std::span<const platform::foundation::FormatArgument> arguments)
{
    if (HDXDebugLogTail* tail = s_tail.load())
        tail->vlogf(format, arguments);
}
