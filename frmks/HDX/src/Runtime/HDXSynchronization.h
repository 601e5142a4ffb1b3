// HDXSynchronization: named locks with deferred actions, and a 32-bit compare-exchange.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

// A named mutex whose critical sections are callables. Any thread. Actions
// added with executeBeforeUnlock() run under the mutex at the outermost
// unlock; those added with executeAfterUnlock() run just after it, outside.
// Unlocking a lock nobody holds, and deferring an action on a plain lock the
// caller holds (it would deadlock), stop the process.
class HDXLock {
public:
    HDXLock();
    explicit HDXLock(std::string name);
    // `attributes` may be null for the defaults.
    HDXLock(std::string name, const pthread_mutexattr_t* attributes);
    virtual ~HDXLock();
    HDXLock(const HDXLock&) = delete;
    HDXLock& operator=(const HDXLock&) = delete;

    void lock();
    bool trylock();
    void unlock();

    void execute(const std::function<void()>& block);
    template<typename T, typename F>
    void execute(T&& object, F&& block)
    {
        Holder holder(*this);
        block(std::forward<T>(object));
    }
    // The callable's result (an object, or a flag), null/false for a null callable.
    template<typename F>
    auto execobj(F&& block) -> decltype(block())
    {
        if constexpr (std::is_constructible_v<bool, F>) {
            if (!block)
                return {};
        }
        Holder holder(*this);
        return block();
    }
    template<typename T, typename F>
    auto execobj(T&& object, F&& block) -> decltype(block(std::forward<T>(object)))
    {
        Holder holder(*this);
        return block(std::forward<T>(object));
    }
    bool execond(const std::function<bool()>& block);
    template<typename T, typename F>
    bool execond(T&& object, F&& block)
    {
        Holder holder(*this);
        return block(std::forward<T>(object));
    }

    void executeBeforeUnlock(std::function<void()> action);
    void executeAfterUnlock(std::function<void()> action);

    const std::string& name() const { return m_name; }
    // The holder's depth; read it only while holding the lock.
    uint64_t count() const { return m_count; }
    std::string description() const;

    // The first class named on the call stack other than the two lock
    // classes, or nothing.
    static std::optional<std::string> _bestGuessName();

protected:
    struct Recursive { };
    HDXLock(Recursive, std::string name);

private:
    struct Holder {
        explicit Holder(HDXLock& lock) : lock(lock) { lock.lock(); }
        ~Holder() { lock.unlock(); }
        HDXLock& lock;
    };
    void initialise(std::string name, const pthread_mutexattr_t* attributes);
    void deferAction(std::function<void()> action, bool beforeUnlock);

    pthread_mutex_t m_lock;
    std::string m_name;
    uint64_t m_count = 0;  // Guarded by m_lock.
    std::unique_ptr<std::deque<std::function<void()>>> m_beforeUnlockActions;  // Guarded by m_lock.
    std::unique_ptr<std::deque<std::function<void()>>> m_afterUnlockActions;   // Guarded by m_lock.
    bool m_recursive = false;
    std::atomic<pid_t> m_owner{0};  // The holding thread, to catch self-deadlock.
};

// HDXLock on a recursive mutex: deferred actions wait for the outermost unlock.
class HDXRecursiveLock : public HDXLock {
public:
    HDXRecursiveLock();
    explicit HDXRecursiveLock(std::string name);
};

// One locked compare-exchange: true when `*address` held `expected` and now holds `value`.
bool HDXAtomicCompareExchangeUInt32(uint32_t expected, uint32_t value, volatile uint32_t* address);
