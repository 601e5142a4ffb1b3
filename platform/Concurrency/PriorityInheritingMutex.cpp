// PriorityInheritingMutex: pthread mutexes of the priority-inheritance protocol.
#include "platform/Concurrency/PriorityInheritingMutex.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/Foundation/Check.h"

namespace platform::concurrency {

namespace {

struct Attributes {
    explicit Attributes(int type)
    {
        pthread_mutexattr_init(&value);
        pthread_mutexattr_settype(&value, type);
        // pthread calls return the error number instead of setting errno, so the status itself
        // goes to strerror.
        const int status = pthread_mutexattr_setprotocol(&value, PTHREAD_PRIO_INHERIT);
        if (status != 0)
            platform::fail(std::string("PriorityInheritingMutex: the system has no priority inheritance: ") + std::strerror(status));
    }
    pthread_mutexattr_t value;
};

void checked(int status, const char* what)
{
    // A priority-inheriting mutex reports misuse (a thread unlocking what it
    // does not hold, a deadlock the kernel sees) where a plain one goes wrong silently.
    if (status != 0) [[unlikely]]
        platform::fail(std::string("PriorityInheritingMutex: ") + what + ": " + std::strerror(status));
}

} // namespace

const pthread_mutexattr_t* PriorityInheritingMutex::attributes()
{
    // Built on the first call, which the language makes thread-safe, so a mutex constructed during
    // another file's static initialization still finds its attributes ready.
    static const Attributes plain(PTHREAD_MUTEX_NORMAL);
    return &plain.value;
}

const pthread_mutexattr_t* PriorityInheritingMutex::recursiveAttributes()
{
    static const Attributes recursive(PTHREAD_MUTEX_RECURSIVE);
    return &recursive.value;
}

PriorityInheritingMutex::PriorityInheritingMutex() : PriorityInheritingMutex(attributes()) { }

PriorityInheritingMutex::PriorityInheritingMutex(const pthread_mutexattr_t* attributes)
{
    checked(pthread_mutex_init(&m_mutex, attributes), "init");
}

PriorityInheritingMutex::~PriorityInheritingMutex()
{
    // No thread may still hold the mutex here: POSIX leaves destroying a locked one undefined.
    pthread_mutex_destroy(&m_mutex);
}

void PriorityInheritingMutex::lock()
{
    checked(pthread_mutex_lock(&m_mutex), "lock");
}

bool PriorityInheritingMutex::try_lock()
{
    const int status = pthread_mutex_trylock(&m_mutex);
    // A held mutex is an ordinary answer for a try, so EBUSY is taken out before checked() would
    // report it as a failure.
    if (status == EBUSY)
        return false;
    checked(status, "trylock");
    return true;
}

void PriorityInheritingMutex::unlock()
{
    checked(pthread_mutex_unlock(&m_mutex), "unlock");
}

// Only the attributes differ; locking and unlocking are inherited. The holder must unlock as often
// as it locked: after two lock() calls, one unlock() still leaves the mutex held.
RecursivePriorityInheritingMutex::RecursivePriorityInheritingMutex() : PriorityInheritingMutex(recursiveAttributes()) { }

} // namespace platform::concurrency
