// HDXWorkInterval: tells the scheduler when a processing thread works on an IO cycle and by when it must be done.
#include "HDXWorkInterval.h"

#include "HDXTimeBase.h"
#include "ZLDebug.h"

#include "platform/CoreAudio/AudioWorkInterval.h"
#include "platform/Foundation/Check.h"

#include <algorithm>

HDXWorkInterval::HDXWorkInterval(std::string name)
    : m_name(std::move(name))
    , m_interval(platform::coreaudio::AudioWorkIntervalCreate(m_name,
          platform::coreaudio::kAudioWorkIntervalClockMachAbsoluteTime, nullptr))
{
}

HDXWorkInterval::~HDXWorkInterval()
{
    platform::check(!m_joined, "a work interval is left before it is released");
}

bool HDXWorkInterval::join()
{
    platform::check(!m_joined, "a work interval is joined once");
    if (!m_interval)
        return false;
    int status = m_interval->join(&m_joinToken);
    if (status != 0) {
        ZLLogf(ZLLogLevelWarning, "os_workgroup_join() failed: %d [%@]\n", status, m_name);
        return false;
    }
    m_joined = true;
    return true;
}

void HDXWorkInterval::startCycleWithDeadline(uint64_t deadline)
{
    if (!m_joined)
        return;
    const uint64_t now = HDXTimeBase::absoluteTime();
    int status = m_interval->intervalStart(now, std::max(deadline, now + 1));
    if (status != 0) {
        // A failing interval fails every cycle: one line until something else is logged.
        ZLLogfWithOptions(ZLLogLevelWarning, ZLLogOptionSuppressRepeats, "os_workgroup_interval_start() failed: %d [%@]\n",
            status, m_name);
    }
    m_inCycle = status == 0;
}

void HDXWorkInterval::finishCycle()
{
    if (!m_inCycle)
        return;
    (void)m_interval->intervalFinish();
    m_inCycle = false;
}

void HDXWorkInterval::leave()
{
    if (!m_joined)
        return;
    m_interval->leave(m_joinToken);
    m_joined = false;
}
