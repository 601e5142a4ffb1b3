// ThreadRecord: a thread's record, registered with the scheduler for as long as the thread lives.
#include "platform/Dispatch/ThreadRecord.h"

#include <pthread.h>
#include <unistd.h>

#include "platform/Dispatch/Scheduler.h"

namespace platform::dispatch {

namespace {

// Owns the calling thread's record. The main thread's record is never freed:
// other threads read the scheduler's main-thread pointer and wake it without
// a lock that the main thread's exit could take, so the record must outlive
// every thread that might still do so while the process winds down.
struct RecordHolder {
    RecordHolder()
        : record(new ThreadRecord)
    {
        record->tid = static_cast<pid_t>(gettid());
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        record->setName(name);
        Scheduler::shared().registerThread(record);
        if (record->tid == getpid() && !Scheduler::shared().mainThread())
            Scheduler::shared().setMainThread(record);
    }
    ~RecordHolder()
    {
        if (Scheduler::shared().mainThread() == record)
            return;
        Scheduler::shared().unregisterThread(record);
        delete record;
    }
    ThreadRecord* record;
};

} // namespace

std::string ThreadRecord::name() const
{
    std::lock_guard lock(m_mutex);
    return m_name;
}

void ThreadRecord::setName(std::string name)
{
    std::lock_guard lock(m_mutex);
    m_name = std::move(name);
}

QoS ThreadRecord::qos() const
{
    std::lock_guard lock(m_mutex);
    return m_qos;
}

void ThreadRecord::setQoS(QoS qos)
{
    std::lock_guard lock(m_mutex);
    m_qos = qos;
}

ThreadRecord& currentThread()
{
    thread_local RecordHolder holder;
    return *holder.record;
}

} // namespace platform::dispatch
