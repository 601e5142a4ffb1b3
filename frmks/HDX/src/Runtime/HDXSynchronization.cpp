// HDXSynchronization: lock bookkeeping and deferred actions.
#include "HDXSynchronization.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "platform/Foundation/Check.h"

namespace {

// The calling thread's id, asked of the kernel once per thread: every lock and
// unlock records its owner, and a system call there costs more than the lock.
// A forked child's one thread has a new id, so the child asks again.
thread_local pid_t t_threadID = 0;

pid_t currentThreadID()
{
    static const bool forgetsOnFork = [] {
        pthread_atfork(nullptr, nullptr, [] { t_threadID = 0; });
        return true;
    }();
    (void)forgetsOnFork;
    if (t_threadID == 0)
        t_threadID = gettid();
    return t_threadID;
}

} // namespace

HDXLock::HDXLock() : HDXLock(std::string()) { }

HDXLock::HDXLock(std::string name) : HDXLock(std::move(name), nullptr) { }

HDXLock::HDXLock(std::string name, const pthread_mutexattr_t* attributes)
{
    initialise(std::move(name), attributes);
}

HDXLock::HDXLock(Recursive, std::string name)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    initialise(std::move(name), &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void HDXLock::initialise(std::string name, const pthread_mutexattr_t* attributes)
{
    pthread_mutex_init(&m_lock, attributes);
    int type = PTHREAD_MUTEX_DEFAULT;
    if (attributes)
        pthread_mutexattr_gettype(attributes, &type);
    m_recursive = type == PTHREAD_MUTEX_RECURSIVE;
    m_name = name.empty() ? description() : std::move(name);
}

HDXLock::~HDXLock()
{
    pthread_mutex_destroy(&m_lock);
}

std::string HDXLock::description() const
{
    char text[64];
    snprintf(text, sizeof text, "<%s: %p>", m_recursive ? "HDXRecursiveLock" : "HDXLock", static_cast<const void*>(this));
    return text;
}

void HDXLock::lock()
{
    pthread_mutex_lock(&m_lock);
    m_owner.store(currentThreadID(), std::memory_order_relaxed);
    ++m_count;
}

bool HDXLock::trylock()
{
    if (pthread_mutex_trylock(&m_lock) != 0)
        return false;
    m_owner.store(currentThreadID(), std::memory_order_relaxed);
    ++m_count;
    return true;
}

void HDXLock::unlock()
{
    platform::check(m_count > 0, "HDXSynchronization: unlock of a lock nobody holds");
    std::unique_ptr<std::deque<std::function<void()>>> after;
    if (m_count == 1) {
        // Before-unlock actions may add more; they run in this same loop.
        while (m_beforeUnlockActions && !m_beforeUnlockActions->empty()) {
            std::function<void()> action = std::move(m_beforeUnlockActions->front());
            m_beforeUnlockActions->pop_front();
            action();
        }
        after = std::move(m_afterUnlockActions);
    }
    if (--m_count == 0)
        m_owner.store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&m_lock);
    if (after) {
        for (auto& action : *after)
            action();
    }
}

void HDXLock::execute(const std::function<void()>& block)
{
    if (!block)
        return;
    Holder holder(*this);
    block();
}

bool HDXLock::execond(const std::function<bool()>& block)
{
    if (!block)
        return false;
    Holder holder(*this);
    return block();
}

void HDXLock::deferAction(std::function<void()> action, bool beforeUnlock)
{
    platform::check(m_recursive || m_owner.load(std::memory_order_relaxed) != currentThreadID(),
        "HDXSynchronization: deferring an action on a plain lock the caller holds would deadlock");
    lock();
    auto& list = beforeUnlock ? m_beforeUnlockActions : m_afterUnlockActions;
    if (!list)
        list = std::make_unique<std::deque<std::function<void()>>>();
    list->push_back(std::move(action));
    unlock();
}

void HDXLock::executeBeforeUnlock(std::function<void()> action)
{
    deferAction(std::move(action), true);
}

void HDXLock::executeAfterUnlock(std::function<void()> action)
{
    deferAction(std::move(action), false);
}

std::optional<std::string> HDXLock::_bestGuessName()
{
    void* frames[64];
    int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    if (!symbols)
        return std::nullopt;
    // Lines look like "binary(_ZN7HDXLockC2Ev+0x1c) [0x...]": demangle the
    // symbol and take the class of the first method that is not a lock's.
    static const std::regex kMangled(R"(\(([^+()]+)\+)");
    static const std::regex kMethod(R"(^(?:[_A-Za-z][_A-Za-z0-9]*::)*([_A-Za-z][_A-Za-z0-9]*)::~?[_A-Za-z][_A-Za-z0-9]*\()");
    std::optional<std::string> found;
    for (int i = 1; i < count && !found; ++i) {
        std::cmatch mangled;
        if (!std::regex_search(symbols[i], mangled, kMangled))
            continue;
        int status = 0;
        char* demangled = abi::__cxa_demangle(mangled[1].str().c_str(), nullptr, nullptr, &status);
        if (status == 0 && demangled) {
            std::cmatch method;
            if (std::regex_search(demangled, method, kMethod)) {
                std::string name = method[1].str();
                if (name != "HDXLock" && name != "HDXRecursiveLock")
                    found = name;
            }
        }
        std::free(demangled);
    }
    std::free(symbols);
    return found;
}

HDXRecursiveLock::HDXRecursiveLock() : HDXRecursiveLock(std::string()) { }

HDXRecursiveLock::HDXRecursiveLock(std::string name) : HDXLock(Recursive{}, std::move(name)) { }

bool HDXAtomicCompareExchangeUInt32(uint32_t expected, uint32_t value, volatile uint32_t* address)
{
    return __atomic_compare_exchange_n(address, &expected, value, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}
