// ZLLogCapture: records what ZLLogf writes, for tests, instead of the trace ring.
#include "ZLLogCapture.h"

#include "platform/Foundation/Check.h"

#include <atomic>
#include <shared_mutex>

// Read by the logging facility for every record, so that it pays for the
// lock below only while a capture exists.
extern std::atomic<ZLLogCapture*> g_ZLLogCapture;

namespace {

// A thread of the test's world may be adding a record at the moment the
// test's capture goes away; the capture's end waits for it under this lock.
std::shared_mutex& installLock()
{
    static auto* lock = new std::shared_mutex; // never destroyed: threads may log at exit
    return *lock;
}

} // namespace

ZLLogCapture::ZLLogCapture()
{
    std::unique_lock lock(installLock());
    ZLLogCapture* expected = nullptr;
    platform::check(g_ZLLogCapture.compare_exchange_strong(expected, this), "one ZLLogCapture at a time");
}

ZLLogCapture::~ZLLogCapture()
{
    std::unique_lock lock(installLock());
    g_ZLLogCapture.store(nullptr);
}

bool ZLLogCapture::deliver(int32_t level, std::string_view text, std::string_view record)
{
    std::shared_lock lock(installLock());
    ZLLogCapture* capture = g_ZLLogCapture.load();
    if (!capture)
        return false;
    capture->add(level, text, record);
    return true;
}

std::vector<ZLLogCapture::Record> ZLLogCapture::records() const
{
    std::lock_guard lock(m_lock);
    return m_records;
}

std::vector<std::string> ZLLogCapture::texts() const
{
    std::lock_guard lock(m_lock);
    std::vector<std::string> texts;
    for (const Record& record : m_records)
        texts.push_back(record.text);
    return texts;
}

bool ZLLogCapture::contains(std::string_view fragment) const
{
    std::lock_guard lock(m_lock);
    for (const Record& record : m_records)
        if (record.record.find(fragment) != std::string::npos)
            return true;
    return false;
}

void ZLLogCapture::clear()
{
    std::lock_guard lock(m_lock);
    m_records.clear();
}

void ZLLogCapture::add(int32_t level, std::string_view text, std::string_view record)
{
    std::lock_guard lock(m_lock);
    m_records.push_back(Record{level, std::string(text), std::string(record)});
}
