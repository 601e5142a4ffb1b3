// platform::system::testing::RealTimeGuard: replaced operator new and delete, interposed pthread locks, per-thread counts.
#include "platform/System/testing/RealTimeGuard.h"

#include "platform/System/RealTimeRegion.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers with these macros, clang through __has_feature. That test needs its
// own nested #if, because a preprocessor without __has_feature could not parse a call of it in the
// same condition.
#define TONARA_REAL_TIME_GUARD 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TONARA_REAL_TIME_GUARD 0
#endif
#endif
#ifndef TONARA_REAL_TIME_GUARD
// A separate #ifndef rather than an #else, so that it also covers a compiler that has
// __has_feature and reports no sanitizer.
#define TONARA_REAL_TIME_GUARD 1
#endif

namespace platform::system::testing {

namespace {

// The replaced operators and lock functions at the end hand note() one of these kinds before doing
// the real work. note() adds to process-wide tables when a guard is alive and the calling thread
// is inside a region, and the guard's methods clear, sum or print those tables. A Lock is a mutex
// with priority inheritance; PlainLock covers mutexes without it and read-write locks.
enum class Kind { Heap, Lock, PlainLock };

constexpr size_t kThreadSlots = 64;
// Calls from further places are still counted once these are full, but their stacks are not kept.
constexpr size_t kStackSlots = 12;
// Places are told apart by these innermost frames, so two paths that differ only further out share
// one stack. The guard's own frames use up some of the depth.
constexpr int kStackDepth = 24;

// Claimed by a thread on its first counted call and held until reset(). The counts are atomic
// because a test may sum them while the owner still adds. A thread of 0 marks a free slot.
struct ThreadSlot {
    std::atomic<pid_t> thread {0};
    std::atomic<uint64_t> heapCalls {0};
    std::atomic<uint64_t> locks {0};
    std::atomic<uint64_t> plainLocks {0};
};

// Two flags guard the plain fields: whoever turns taken to true fills them in, then written
// publishes them. Readers must see written as true before they touch the rest.
struct StackSlot {
    std::atomic<bool> taken {false};
    std::atomic<bool> written {false};
    Kind kind = Kind::Heap;
    pid_t thread = 0;
    int depth = 0;
    std::array<void*, kStackDepth> frames {};
};

// Plain arrays of atomics: they need no construction, so the interposers work
// from the first allocation of the process on.
std::atomic<bool> s_armed {false};
std::array<ThreadSlot, kThreadSlots> s_threads;
std::array<StackSlot, kStackSlots> s_stacks;
std::atomic<uint64_t> s_unslotted {0};

#if TONARA_REAL_TIME_GUARD

// Set while this thread is inside note(). Taking a backtrace may itself allocate or lock, which
// would come back into note() and recurse.
thread_local bool t_noting = false;

// Found afresh each time, since reset() hands the slots out again.
ThreadSlot* slotOfThisThread()
{
    const pid_t self = pid_t(gettid());
    // A pass of plain loads first, so a thread that already has a slot finds it without writing to
    // slots other threads use.
    for (auto& slot : s_threads) {
        if (slot.thread.load(std::memory_order_acquire) == self)
            return &slot;
    }
    for (auto& slot : s_threads) {
        // Set back to 0 for every slot, since a failed exchange overwrites it with the owner it
        // found.
        pid_t expected = 0;
        if (slot.thread.compare_exchange_strong(expected, self, std::memory_order_acq_rel) || expected == self)
            return &slot;
    }
    return nullptr;
}

// Runs inside operator new and the lock calls, so it must neither wait nor recurse: it uses only
// atomics and moves past a slot that another thread is filling.
void note(Kind kind)
{
    // The armed flag comes first, so that with no guard alive a call costs one relaxed load here.
    if (!s_armed.load(std::memory_order_relaxed) || t_noting || !RealTimeRegion::isInside())
        return;
    // From here on there must be no early return: a thread that left with this still set would go
    // uncounted from then on. The loop below therefore ends with break.
    t_noting = true;
    if (ThreadSlot* slot = slotOfThisThread()) {
        (kind == Kind::Heap ? slot->heapCalls : slot->locks).fetch_add(1, std::memory_order_relaxed);
        // Plain locks are counted in both totals: one inheriting mutex and two plain ones give
        // locks 3 and plainLocks 2.
        if (kind == Kind::PlainLock)
            slot->plainLocks.fetch_add(1, std::memory_order_relaxed);
    } else
        s_unslotted.fetch_add(1, std::memory_order_relaxed);
    // One stack kept per distinct place, so that a frequent call does not hide a rarer one.
    std::array<void*, kStackDepth> frames {};
    // Entries past depth stay null from the initialiser, which lets whole arrays be compared
    // below.
    const int depth = backtrace(frames.data(), kStackDepth);
    for (auto& stack : s_stacks) {
        if (stack.written.load(std::memory_order_acquire)) {
            // This place is already kept, so the search ends without using another slot.
            if (stack.kind == kind && stack.depth == depth && stack.frames == frames)
                break;
            continue;
        }
        // A true result means another thread has claimed the slot and may still be filling it. Two
        // threads that reach the same new place together may thus each keep a stack.
        if (stack.taken.exchange(true, std::memory_order_acq_rel))
            continue;
        stack.kind = kind;
        stack.thread = pid_t(gettid());
        stack.depth = depth;
        stack.frames = frames;
        // The release store comes last, so that a reader who sees it also sees the four fields
        // above.
        stack.written.store(true, std::memory_order_release);
        break;
    }
    t_noting = false;
}

// glibc keeps a mutex's protocol in its kind, as the flag it calls
// PTHREAD_MUTEX_PRIO_INHERIT_NP; there is no call that reads it back from a
// mutex. The guard's own test checks the flag against a mutex made with the
// protocol, so a library that moves it fails there, not silently here.
constexpr int kPriorityInheritingKind = 32;

// Reads glibc's own mutex layout and changes nothing. A kind of 33 gives 33 & 32 = 32, a Lock; a
// kind of 1 gives 0, a PlainLock.
Kind kindOfLock(const pthread_mutex_t* mutex)
{
    return (mutex->__data.__kind & kPriorityInheritingKind) ? Kind::Lock : Kind::PlainLock;
}

// RTLD_NEXT looks past this object to the next definition of the name. An ordinary lookup could
// find the replacement below, which would then call itself without end.
template<typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using LockFunction = int (*)(pthread_mutex_t*);
using ReadWriteFunction = int (*)(pthread_rwlock_t*);
std::atomic<LockFunction> s_mutexLock {nullptr};
std::atomic<LockFunction> s_mutexTryLock {nullptr};
std::atomic<ReadWriteFunction> s_readLock {nullptr};
std::atomic<ReadWriteFunction> s_writeLock {nullptr};

// Also serves a lock taken before the constructor below has run. Two threads that both find the
// cache empty look up and store the same pointer.
template<typename Function>
Function resolved(std::atomic<Function>& cache, const char* name)
{
    Function function = cache.load(std::memory_order_acquire);
    if (!function) {
        function = next<Function>(name);
        cache.store(function, std::memory_order_release);
    }
    return function;
}

// Resolved before main, while one thread runs, so no lock waits on dlsym.
[[gnu::constructor]] void resolveLockFunctions()
{
    (void)resolved(s_mutexLock, "pthread_mutex_lock");
    (void)resolved(s_mutexTryLock, "pthread_mutex_trylock");
    (void)resolved(s_readLock, "pthread_rwlock_rdlock");
    (void)resolved(s_writeLock, "pthread_rwlock_wrlock");
    // The unwinder loads itself on first use; not inside a counted call.
    void* frame = nullptr;
    (void)backtrace(&frame, 1);
}

void* allocate(std::size_t size)
{
    // Noted before the attempt, so an allocation that fails counts too.
    note(Kind::Heap);
    // malloc(0) may return null, which would look like exhausted memory here, while operator new
    // must return a real pointer even for size 0.
    void* pointer = std::malloc(size ? size : 1);
    if (!pointer)
        throw std::bad_alloc();
    return pointer;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    note(Kind::Heap);
    void* pointer = nullptr;
    // posix_memalign refuses alignments below the size of a pointer: with 8-byte pointers a
    // request for 4 becomes 8, and 64 stays 64.
    if (posix_memalign(&pointer, std::max(sizeof(void*), std::size_t(alignment)), size ? size : 1) != 0)
        throw std::bad_alloc();
    return pointer;
}

// One function serves every form of delete, because free() takes memory from both malloc and
// posix_memalign. Deleting null does no heap work and is not counted.
void release(void* pointer) noexcept
{
    if (!pointer)
        return;
    note(Kind::Heap);
    std::free(pointer);
}

#endif

} // namespace

// Without the replacements the class still builds and its counts stay 0, so a test must ask this
// before it reads a zero as proof.
bool RealTimeGuard::isAvailable()
{
    return TONARA_REAL_TIME_GUARD;
}

RealTimeGuard::RealTimeGuard()
{
    // Cleared before arming, so that counts left by an earlier guard are gone and no new ones are
    // wiped.
    reset();
    s_armed.store(true, std::memory_order_release);
}

// Only stops the counting. The tables keep their contents until the next reset().
RealTimeGuard::~RealTimeGuard()
{
    s_armed.store(false, std::memory_order_release);
}

void RealTimeGuard::reset()
{
    for (auto& slot : s_threads) {
        slot.heapCalls.store(0, std::memory_order_relaxed);
        slot.locks.store(0, std::memory_order_relaxed);
        slot.plainLocks.store(0, std::memory_order_relaxed);
        // Freed after its counts are zeroed, with release order, so the thread that claims the
        // slot next starts from 0. The stacks below follow the same order, with taken cleared
        // last.
        slot.thread.store(0, std::memory_order_release);
    }
    for (auto& stack : s_stacks) {
        stack.written.store(false, std::memory_order_relaxed);
        stack.taken.store(false, std::memory_order_release);
    }
    s_unslotted.store(0, std::memory_order_relaxed);
}

uint64_t RealTimeGuard::heapCalls() const
{
    uint64_t total = 0;
    for (const auto& slot : s_threads)
        total += slot.heapCalls.load(std::memory_order_relaxed);
    return total;
}

// Includes the plain locks, which plainLocks() gives on their own.
uint64_t RealTimeGuard::locks() const
{
    uint64_t total = 0;
    for (const auto& slot : s_threads)
        total += slot.locks.load(std::memory_order_relaxed);
    return total;
}

uint64_t RealTimeGuard::plainLocks() const
{
    uint64_t total = 0;
    for (const auto& slot : s_threads)
        total += slot.plainLocks.load(std::memory_order_relaxed);
    return total;
}

// Call it from outside a real-time region, or the vector's own allocations are counted as well.
// The same holds for report().
std::vector<RealTimeGuard::ThreadCounts> RealTimeGuard::threads() const
{
    std::vector<ThreadCounts> counts;
    for (const auto& slot : s_threads) {
        ThreadCounts each {slot.thread.load(), slot.heapCalls.load(), slot.locks.load(), slot.plainLocks.load()};
        // plainLocks needs no test, since each plain lock is in locks too.
        if (each.heapCalls || each.locks)
            counts.push_back(each);
    }
    return counts;
}

std::string RealTimeGuard::report() const
{
    std::string text;
    for (const auto& stack : s_stacks) {
        if (!stack.written.load(std::memory_order_acquire))
            continue;
        text += stack.kind == Kind::Heap ? "heap call" : stack.kind == Kind::Lock ? "lock" : "lock without priority inheritance";
        text += " on thread " + std::to_string(stack.thread) + ":\n";
        // Returns one malloc'd block for all the names, hence the single free() below, or null on
        // failure, when every frame prints as "?".
        char** symbols = backtrace_symbols(stack.frames.data(), stack.depth);
        for (int index = 0; index < stack.depth; ++index) {
            text += "    ";
            text += symbols ? symbols[index] : "?";
            text += '\n';
        }
        std::free(symbols);
    }
    return text;
}

} // namespace platform::system::testing

#if TONARA_REAL_TIME_GUARD

using platform::system::testing::Kind;

void* operator new(std::size_t size) { return platform::system::testing::allocate(size); }
void* operator new[](std::size_t size) { return platform::system::testing::allocate(size); }
// The exception has to be caught here: leaving a noexcept function, it would end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return platform::system::testing::allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t alignment) { return platform::system::testing::allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return platform::system::testing::allocateAligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try {
        return platform::system::testing::allocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept
{
    return operator new(size, alignment, tag);
}
void operator delete(void* pointer) noexcept { platform::system::testing::release(pointer); }
void operator delete[](void* pointer) noexcept { platform::system::testing::release(pointer); }
// The size and alignment that some forms of delete receive are dropped, as free() needs neither.
void operator delete(void* pointer, std::size_t) noexcept { platform::system::testing::release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { platform::system::testing::release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { platform::system::testing::release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { platform::system::testing::release(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { platform::system::testing::release(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { platform::system::testing::release(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { platform::system::testing::release(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { platform::system::testing::release(pointer); }
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { platform::system::testing::release(pointer); }
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { platform::system::testing::release(pointer); }

extern "C" {

// Noted before the lock is taken, so an acquisition counts even while it is still waiting.
int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    platform::system::testing::note(platform::system::testing::kindOfLock(mutex));
    return platform::system::testing::resolved(platform::system::testing::s_mutexLock, "pthread_mutex_lock")(mutex);
}

int pthread_mutex_trylock(pthread_mutex_t* mutex)
{
    // An attempt counts whether or not it gets the mutex.
    platform::system::testing::note(platform::system::testing::kindOfLock(mutex));
    return platform::system::testing::resolved(platform::system::testing::s_mutexTryLock, "pthread_mutex_trylock")(mutex);
}

int pthread_rwlock_rdlock(pthread_rwlock_t* lock)
{
    // Read-write locks have no priority inheritance protocol to look up, so the kind is fixed.
    platform::system::testing::note(Kind::PlainLock);
    return platform::system::testing::resolved(platform::system::testing::s_readLock, "pthread_rwlock_rdlock")(lock);
}

int pthread_rwlock_wrlock(pthread_rwlock_t* lock)
{
    platform::system::testing::note(Kind::PlainLock);
    return platform::system::testing::resolved(platform::system::testing::s_writeLock, "pthread_rwlock_wrlock")(lock);
}

} // extern "C"

#endif
