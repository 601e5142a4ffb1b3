// HDXAudioHALAssertion: keeps an empty IO procedure running on the routing driver's clock device while audio runs on timers.
#include "HDXAudioHALAssertion.h"

#include "platform/CoreAudio/AudioHardware.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"

#include "HDXDeviceQueries.h"
#include "HDXDispatchQueue.h"
#include "HDXDispatchTimer.h"
#include "HDXPropertyAddress.h"
#include "HDXPropertyListener.h"
#include "HDXTimeBase.h"
#include "HDXVirtualDeviceConfig.h"
#include "ZLDebug.h"

namespace {

// The driver's clock device for 44.1 kHz is the one kept running.
constexpr double kClockDeviceSampleRate = 44100;
constexpr uint64_t kReleaseDelayNanoseconds = 10'000'000'000;

} // namespace

const std::shared_ptr<HDXAudioHALAssertion>& HDXAudioHALAssertion::sharedAudioHALAssertion()
{
    // Never destroyed: at exit its queue could no longer be cancelled (the thread's reply port is gone).
    static const auto* s_shared = new std::shared_ptr<HDXAudioHALAssertion>(create());
    return *s_shared;
}

void HDXAudioHALAssertion::timerDidStart()
{
    sharedAudioHALAssertion()->_timerDidStart();
}

void HDXAudioHALAssertion::timerDidStop()
{
    sharedAudioHALAssertion()->_timerDidStop();
}

void HDXAudioHALAssertion::disable()
{
    sharedAudioHALAssertion()->_disable();
}

std::shared_ptr<HDXAudioHALAssertion> HDXAudioHALAssertion::create()
{
    return std::make_shared<HDXAudioHALAssertion>(PassKey());
}

HDXAudioHALAssertion::HDXAudioHALAssertion(PassKey)
    : m_queue(HDXDispatchQueue::initWithName("HDXAudioHALAssertion"))
    , m_deviceUID(HDXVirtualDeviceConfig::clockDeviceUIDForSampleRate(kClockDeviceSampleRate))
{
}

HDXAudioHALAssertion::~HDXAudioHALAssertion()
{
    if (m_releaseTimer)
        m_releaseTimer->cancel();
    m_queue->cancel();
}

std::string HDXAudioHALAssertion::description() const
{
    return platform::foundation::format("<%@: %p>", "HDXAudioHALAssertion", static_cast<const void*>(this));
}

void HDXAudioHALAssertion::_timerDidStart()
{
    m_queue->dispatchAsync([self = shared_from_this()] {
        ++self->m_timerCount;
        if (self->m_releaseTimer) {
            self->m_releaseTimer->cancel();
            self->m_releaseTimer = nullptr;
        }
        self->update();
    });
}

void HDXAudioHALAssertion::_timerDidStop()
{
    m_queue->dispatchAsync([self = shared_from_this()] {
        platform::check(self->m_timerCount > 0, "a timer stopped that never started");
        if (--self->m_timerCount > 0)
            return;
        auto timer = HDXDispatchTimer::init();
        std::weak_ptr<HDXAudioHALAssertion> weak = self;
        timer->setTimeoutHandler([weak](const std::shared_ptr<HDXDispatchTimer>& fired) {
            auto self = weak.lock();
            if (!self)
                return;
            // Only the newest release may stop: an older one was cancelled or replaced.
            if (self->m_releaseTimer == fired && self->m_timerCount == 0)
                self->stop();
            if (self->m_releaseTimer == fired)
                self->m_releaseTimer = nullptr;
            fired->cancel();
        });
        timer->setTimeoutAbsolute(HDXTimeBase::absoluteTime() + HDXTimeBase::nanosecondsToAbsolute(kReleaseDelayNanoseconds), 0);
        self->m_releaseTimer = timer;
        self->m_queue->addTimer(timer);
    });
}

void HDXAudioHALAssertion::_disable()
{
    m_queue->dispatchAsync([self = shared_from_this()] {
        self->m_disabled = true;
        self->stop();
    });
}

AudioObjectID HDXAudioHALAssertion::runningDeviceID() const
{
    AudioObjectID device = 0;
    m_queue->dispatchSync([&] { device = m_procID ? m_deviceID : 0; });
    return device;
}

uint64_t HDXAudioHALAssertion::timerCount() const
{
    uint64_t count = 0;
    m_queue->dispatchSync([&] { count = m_timerCount; });
    return count;
}

void HDXAudioHALAssertion::update()
{
    if (m_procID) {
        // Gone or replaced: the procedure belongs to a device that is no longer the clock device.
        if (HDXDeviceQueries::shared()._deviceIDForDeviceUID(&m_deviceUID) != m_deviceID)
            stop();
    }
    if (m_timerCount > 0)
        start();
}

void HDXAudioHALAssertion::start()
{
    if (m_disabled || m_procID)
        return;
    if (!m_deviceListListener) {
        std::weak_ptr<HDXAudioHALAssertion> weak = weak_from_this();
        m_deviceListListener = HDXPropertyAddress::hardwareDevices().listenerWithObjectID(kAudioObjectSystemObject, nullptr, weak,
            HDXPropertyAddress::Block([weak](const std::shared_ptr<void>&, const HDXPropertyAddress&) {
                if (auto self = weak.lock())
                    self->m_queue->dispatchAsync([self] { self->update(); });
            }));
        m_restartListener = HDXPropertyAddress::hardwareServiceRestarted().listenerWithObjectID(kAudioObjectSystemObject, nullptr, weak,
            HDXPropertyAddress::Block([weak](const std::shared_ptr<void>&, const HDXPropertyAddress&) {
                if (auto self = weak.lock())
                    self->m_queue->dispatchAsync([self] { self->restarted(); });
            }));
        if (m_deviceListListener)
            m_deviceListListener->start();
        if (m_restartListener)
            m_restartListener->start();
    }

    AudioObjectID device = HDXDeviceQueries::shared()._deviceIDForDeviceUID(&m_deviceUID);
    if (!device) {
        if (!m_loggedNoDevice) {
            m_loggedNoDevice = true;
            ZLLogf(ZLLogLevelInfo, "No device %@ [%@]\n", m_deviceUID, description());
        }
        return;
    }

    AudioDeviceIOProcID procID = nullptr;
    auto body = std::make_shared<const std::function<void(const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
        AudioBufferList*, const AudioTimeStamp*)>>(
        [](const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList*, const AudioTimeStamp*) { });
    OSStatus status = AudioDeviceCreateIOProcIDWithBlock(&procID, device, nullptr, body);
    if (status != kAudioHardwareNoError || !procID) {
        ZLLogf(ZLLogLevelWarning, "Failed to start on %@ (%d) [%@]\n", m_deviceUID, int(status), description());
        return;
    }
    status = AudioDeviceStart(device, procID);
    if (status != kAudioHardwareNoError) {
        // A procedure that never started holds nothing up; the next update tries again.
        AudioDeviceDestroyIOProcID(device, procID);
        ZLLogf(ZLLogLevelWarning, "Failed to start on %@ (%d) [%@]\n", m_deviceUID, int(status), description());
        return;
    }
    ZLLogf(ZLLogLevelInfo, "Started on %@ (%d) [%@]\n", m_deviceUID, int(status), description());
    m_deviceID = device;
    m_procID = procID;
}

void HDXAudioHALAssertion::stop()
{
    if (!m_procID)
        return;
    AudioDeviceStop(m_deviceID, m_procID);
    AudioDeviceDestroyIOProcID(m_deviceID, m_procID);
    m_procID = nullptr;
    m_deviceID = 0;
    ZLLogf(ZLLogLevelInfo, "Stopped [%@]\n", description());
}

void HDXAudioHALAssertion::restarted()
{
    if (!m_procID)
        return;
    ZLLogf(ZLLogLevelInfo, "Lost on coreaudiod restart [%@]\n", description());
    // The restarted server knows nothing of the old procedure.
    m_procID = nullptr;
    m_deviceID = 0;
}
