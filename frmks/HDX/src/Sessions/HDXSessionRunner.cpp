// HDXSessionRunner: creation, configuration, members, start and stop, the restart step and what contexts tell the runner.
#include "HDXSessionRunner.h"

#include "HDXAudioContext.h"
#include "HDXDeviceManager.h"
#include "HDXDispatch.h"
#include "HDXDispatchQueue.h"
#include "HDXDispatchTimer.h"
#include "HDXTimeBase.h"
#include "HDXUnstableClock.h"
#include "ZLDebug.h"

#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"
#include "platform/System/OperatingSystemVersion.h"

#include <algorithm>
#include <utility>

using platform::foundation::Value;
using platform::observation::AnyValue;

// Option keys for setOption and optionForKey. _start hands their values to the context it makes,
// so a change set while a context plays reaches the next one. The converter key is also read when
// a configuration change stops a context.
const char* const HDXSessionRunnerConverterAllowedKey = "converter-allowed";
const char* const HDXSessionRunnerMainDeviceUIDKey = "main-device-uid";
const char* const HDXSessionRunnerTapAutoStartKey = "tap-auto-start";

namespace {

// The longest a restart step's start waits for a release: changes that keep coming are gathered a stretch at a time,
// and the session plays between the stretches.
constexpr uint64_t kLongestHeldStartNanoseconds = 50'000'000;

// Each key is registered twice in the constructor: under its plain name with a getter of its own,
// and with the "_kvo_" prefix over the snapshots. A new key needs both.
constexpr const char* kObservableKeys[] = {"frameCount", "sampleRate", "devices", "activeDevices", "isRunning"};

std::string kilohertz(uint32_t frames, double rate)
{
    return platform::foundation::format("%u@%gkHz", frames, rate / 1000.0);
}

} // namespace

// Creation.

std::shared_ptr<HDXSessionRunner> HDXSessionRunner::init()
{
    // The queue is named after the runner's description, which holds its address, so the runner is
    // made first with no queue. finishInit uses the queue and therefore comes last.
    auto runner = std::make_shared<HDXSessionRunner>(PassKey(), nullptr, true);
    runner->m_queue = HDXDispatchQueue::initWithName(runner->description());
    runner->finishInit();
    return runner;
}

// With queueIsOwned false the destructor leaves the queue running for its other users; with true
// it cancels it.
std::shared_ptr<HDXSessionRunner> HDXSessionRunner::initWithQueue(std::shared_ptr<HDXDispatchQueue> queue, bool queueIsOwned)
{
    platform::check(queue != nullptr, "a session runner runs on a queue");
    auto runner = std::make_shared<HDXSessionRunner>(PassKey(), std::move(queue), queueIsOwned);
    runner->finishInit();
    return runner;
}

HDXSessionRunner::HDXSessionRunner(PassKey, std::shared_ptr<HDXDispatchQueue> queue, bool queueIsOwned)
    : m_queue(std::move(queue))
    , m_queueIsOwned(queueIsOwned)
{
    setRegisteringClass("HDXSessionRunner");
    // The getters hold a plain this, since no shared pointer to the runner exists yet during
    // construction.
    registerKey("frameCount", [this] { return AnyValue(frameCount()); }, nullptr, false);
    registerKey("sampleRate", [this] { return AnyValue(sampleRate()); }, nullptr, false);
    registerKey("devices", [this] { return AnyValue(devices()); }, nullptr, false);
    registerKey("activeDevices", [this] { return AnyValue(activeDevices()); }, nullptr, false);
    registerKey("isRunning", [this] { return AnyValue(isRunning()); }, nullptr, false);
    for (const char* key : kObservableKeys)
        registerKey(std::string("_kvo_") + key, m_snapshots.getter(key), m_snapshots.setter(key), false);
    m_options[HDXSessionRunnerConverterAllowedKey] = Value(true);
    m_options[HDXSessionRunnerTapAutoStartKey] = Value(false);
    // Taps on newer systems stop following their device's rate: the runner watches it for them.
    if (platform::system::OperatingSystemVersion::isAtLeast(26, 0))
        m_tapDeviceSampleRateMap.emplace();
}

// Kept out of the constructor because shared_from_this works only once a shared pointer owns the
// runner. Updating the values comes after m_kvo is set and needs the queue, on which devices() and
// activeDevices() read.
void HDXSessionRunner::finishInit()
{
    m_kvo = HDXKVOHelper::create(shared_from_this());
    m_queue->setRealTime();
    m_kvo->updateAllValues();
    ZLLogf(ZLLogLevelDebug, "Created [%@]\n", description());
}

HDXSessionRunner::~HDXSessionRunner()
{
    ZLLogf(ZLLogLevelDebug, "Dealloc [%@]\n", description());
    // The shared process manager is asked for only when there is a notifier to take back.
    if (!m_processNotifierMap.empty()) {
        auto manager = HDXProcessManager::sharedProcessManager();
        for (const auto& [block, wrapper] : m_processNotifierMap)
            manager->removeProcessNotifier(wrapper);
    }
    // Looks up the device manager only if one exists; without it there is nothing to remove the
    // notifiers from.
    if (auto manager = HDXDeviceManager::existingDeviceManager()) {
        for (const auto& [block, wrapper] : m_deviceNotifierMap)
            manager->removeDeviceNotifier(wrapper);
    }
    if (m_queueIsOwned && m_queue)
        m_queue->cancel();
}

std::string HDXSessionRunner::description() const
{
    std::string parts = platform::foundation::format("%p", static_cast<const void*>(this));
    // Slot 0 of both pairs holds the requested value, slot 1 the actual one, and 0 means none.
    // They are atomics, so the description can be made without the queue.
    if (m_frameCount[0].load() != 0 || m_sampleRate[0].load() != 0)
        parts += ", requested: " + kilohertz(m_frameCount[0].load(), m_sampleRate[0].load());
    if (m_frameCount[1].load() != 0 || m_sampleRate[1].load() != 0)
        parts += ", actual: " + kilohertz(m_frameCount[1].load(), m_sampleRate[1].load());
    return platform::foundation::format("<%@: %@>", "HDXSessionRunner", parts);
}

void HDXSessionRunner::checkOnQueue(const char* operation) const
{
    platform::check(m_queue->isDispatchedOnCurrentThread(), operation);
}

// Configuration.

template<typename T>
bool HDXSessionRunner::setRequested(std::atomic<T>& requested, T value, const char* key)
{
    bool set = false;
    // The running test and the store share one queue block, so start() cannot slip in between.
    // While the session runs, the value stays as it was and the caller gets false.
    m_queue->dispatchSyncImmed([&] {
        if (m_running.load())
            return;
        requested.store(value);
        set = true;
    });
    // Observers are updated after the queue block has ended, and only for a value that was taken.
    if (set)
        m_kvo->updateValueForKey(key);
    return set;
}

bool HDXSessionRunner::setFrameCount(uint32_t frameCount)
{
    return setRequested(m_frameCount[0], frameCount, "frameCount");
}

bool HDXSessionRunner::setSampleRate(double sampleRate)
{
    return setRequested(m_sampleRate[0], sampleRate, "sampleRate");
}

uint32_t HDXSessionRunner::frameCount() const
{
    // The actual count wins once a context has reported one: with 512 requested and 480 actual
    // this gives 480, and 512 again after clearActualFormat. sampleRate() follows the same rule.
    return m_snapshots.valueOr<uint32_t>(m_kvo.get(), "frameCount", [&] {
        const uint32_t actual = m_frameCount[1].load();
        return actual ? actual : m_frameCount[0].load();
    });
}

double HDXSessionRunner::sampleRate() const
{
    return m_snapshots.valueOr<double>(m_kvo.get(), "sampleRate", [&] {
        const double actual = m_sampleRate[1].load();
        return actual != 0 ? actual : m_sampleRate[0].load();
    });
}

bool HDXSessionRunner::isRunning() const
{
    return m_snapshots.valueOr<bool>(m_kvo.get(), "isRunning", [&] { return m_running.load(); });
}

std::optional<Value> HDXSessionRunner::optionForKey(const std::string& key) const
{
    std::optional<Value> value;
    m_queue->dispatchSyncImmed([&] {
        auto found = m_options.find(key);
        if (found != m_options.end())
            value = found->second;
    });
    return value;
}

// Passing no value erases the key, which is not a return to the default: the converter option
// begins as true, but once erased optionIsOn reads it as off.
void HDXSessionRunner::setOption(std::optional<Value> value, const std::string& key)
{
    m_queue->dispatchSyncImmed([&] {
        if (value)
            m_options[key] = std::move(*value);
        else
            m_options.erase(key);
    });
}

// Reads the options without going through the queue, so callers must be on it already, as _start
// and the configuration change handler are. A missing or non-boolean value counts as off.
bool HDXSessionRunner::optionIsOn(const char* key) const
{
    auto found = m_options.find(key);
    return found != m_options.end() && found->second.boolValue().value_or(false);
}

// Queue and block are replaced in one step, so work on the runner's queue does not see a new block
// paired with an old queue.
void HDXSessionRunner::setNotifier(std::shared_ptr<platform::dispatch::Queue> queue, std::function<void()> block)
{
    m_queue->dispatchSyncImmed([&] {
        m_notifierQueue = std::move(queue);
        m_notifierBlock = std::move(block);
    });
}

template<typename Call>
void HDXSessionRunner::tellDelegate(Call&& call)
{
    // The locked pointer keeps the delegate alive for the length of the call; a delegate that is
    // gone is passed over.
    if (auto delegate = m_delegate.lock())
        call(*delegate);
}

// Members.

HDXDeviceNodePtr HDXSessionRunner::addDevice(std::shared_ptr<HDXDevice> device, uint32_t channelCount,
    std::optional<std::vector<HDXChannelMappingPtr>> channelMappings, HDXDeviceNodeIOBlock ioblock)
{
    platform::check(!m_queue->isDispatchedOnCurrentThread(), "addDevice waits for the runner's queue, so not on it");
    // A null device or an empty block is answered with null, before HDXDeviceNode's own check on
    // the device could fail.
    if (!device || !ioblock)
        return nullptr;
    // The node is made on the caller's thread; only joining the list, and the restart that goes
    // with it, takes up the queue.
    auto node = HDXDeviceNode::initWithDevice(std::move(device), channelCount, std::move(channelMappings), std::move(ioblock));
    m_queue->dispatchSync([&] { addDeviceNode(node); });
    return node;
}

void HDXSessionRunner::removeDevice(const HDXDeviceNodePtr& node)
{
    platform::check(!m_queue->isDispatchedOnCurrentThread(), "removeDevice waits for the runner's queue, so not on it");
    if (!node)
        return;
    m_queue->dispatchSync([&] { removeDeviceNode(node); });
}

void HDXSessionRunner::addDeviceNode(const HDXDeviceNodePtr& node)
{
    checkOnQueue("addDeviceNode runs on the runner's queue");
    platform::check(node != nullptr, "a device node to add");
    // The list changes while no context plays, and the next context is then made from the new
    // list.
    stopDispatchStart([&] {
        // Index 0 holds the input nodes and index 1 the output nodes, here and wherever
        // m_deviceNodes is indexed by scope.
        m_deviceNodes[node->isInput() ? 0 : 1].push_back(node);
        node->setSessionRunner(shared_from_this());
    });
    notifyPropertyChanged();
}

// A node found in neither list causes no restart and no notification.
void HDXSessionRunner::removeDeviceNode(const HDXDeviceNodePtr& node)
{
    checkOnQueue("removeDeviceNode runs on the runner's queue");
    for (auto& list : m_deviceNodes) {
        auto found = std::find(list.begin(), list.end(), node);
        if (found == list.end())
            continue;
        stopDispatchStart([&] {
            // Inside the block the old context has already stopped. Cleared any earlier, the
            // node's stopIO would fail its check that the runner still exists.
            node->setSessionRunner(nullptr);
            list.erase(std::find(list.begin(), list.end(), node));
        });
        notifyPropertyChanged();
        return;
    }
}

std::vector<HDXDeviceNodePtr> HDXSessionRunner::deviceNodesForScope(bool input) const
{
    checkOnQueue("deviceNodesForScope runs on the runner's queue");
    return m_deviceNodes[input ? 0 : 1];
}

void HDXSessionRunner::addCapture(const std::shared_ptr<HDXSessionCapture>& capture)
{
    platform::check(capture != nullptr, "a capture to add");
    // Joined before the restart that adds it, while the running context still plays: joining makes the capture's
    // mapper and has it find its sources' processes, a query of the audio system that can take a second under load.
    // The context's cycles run on the runner's queue, so a caller off the queue has the capture join on its own
    // thread, and only the restart waits for the queue.
    // Nor while a held start keeps the session silent: that start is made first.
    if (!m_queue->isDispatchedOnCurrentThread())
        m_queue->dispatchSyncImmed([&] { startHeldContext(); });
    // Set before the capture enters either list, so it knows its runner and delegate by the time
    // work on the queue first calls it.
    capture->setDelegate(std::static_pointer_cast<HDXCaptureDelegate>(shared_from_this()));
    capture->setSessionRunner(shared_from_this());
    m_queue->dispatchSyncImmed([&] {
        // While starts are held the playing context goes on without it, and it comes in at the release: captures
        // added one after another (a burst of applications that start playing) cost one restart, not one each.
        if (m_startHolds > 0 && m_context && m_running.load()) {
            m_joinedCaptures.push_back(capture);
            return;
        }
        // Taken without holds, or when no context plays. On a runner that has not been started the
        // step just runs the block, and the capture waits for start().
        stopDispatchStart([&] { admit(capture); });
        notifyPropertyChanged();
    });
}

// start() tells the captures it finds in the list, so one that comes in later is told here
// instead. Callers make sure no context is playing, since a playing one was made from the old
// list.
void HDXSessionRunner::admit(const std::shared_ptr<HDXSessionCapture>& capture)
{
    m_captures.push_back(capture);
    if (m_running.load())
        capture->sessionRunnerWillStart();
}

void HDXSessionRunner::admitJoinedCaptures()
{
    // The waiting list is emptied before the first capture is admitted, so none comes in twice
    // even if admitting leads back here.
    for (const auto& capture : std::exchange(m_joinedCaptures, {}))
        admit(capture);
}

void HDXSessionRunner::removeCapture(const std::shared_ptr<HDXSessionCapture>& capture)
{
    if (!capture)
        return;
    // The return for a waiting capture leaves only this block, so the detaching below is done for
    // it too. It was not told of a start, and so is not told of a stop.
    m_queue->dispatchSyncImmed([&] {
        // One that has joined and not yet come in leaves without a restart.
        if (std::erase(m_joinedCaptures, capture) > 0)
            return;
        // The old context stops first, then the capture hears of it and leaves the list, and the
        // next context is made without it.
        stopDispatchStart([&] {
            if (m_running.load())
                capture->sessionRunnerDidStop();
            std::erase(m_captures, capture);
        });
        notifyPropertyChanged();
    });
    // Detached once the context without it plays, on the caller's thread, for the reason attaching is done before.
    capture->setSessionRunner(nullptr);
    capture->setDelegate({});
}

// Captures that have joined but still wait for the release are not in this list.
std::vector<std::shared_ptr<HDXSessionCapture>> HDXSessionRunner::captures() const
{
    checkOnQueue("captures runs on the runner's queue");
    return m_captures;
}

HDXDeviceSet HDXSessionRunner::devices() const
{
    HDXDeviceSet devices;
    m_queue->dispatchSyncImmed([&] {
        for (const auto& list : m_deviceNodes)
            for (const auto& node : list)
                devices.insert(node->device());
    });
    return devices;
}

// Tap nodes are left out, so a device that is merely tapped does not count. A context that failed
// to start is kept in m_context, hence the separate flag test.
HDXDeviceSet HDXSessionRunner::activeDevices() const
{
    HDXDeviceSet devices;
    m_queue->dispatchSyncImmed([&] {
        if (!m_context || m_contextStartFailed)
            return;
        for (const auto& node : m_context->viableNodes()) {
            if (!node->isTap())
                devices.insert(node->device());
        }
    });
    return devices;
}

const std::shared_ptr<HDXAudioContext>& HDXSessionRunner::context() const
{
    checkOnQueue("the context is read on the runner's queue");
    // Returned by reference, so use it on the queue: a restart step replaces the pointer.
    return m_context;
}

std::shared_ptr<platform::system::WorkGroup> HDXSessionRunner::osWorkGroup() const
{
    std::shared_ptr<platform::system::WorkGroup> group;
    m_queue->dispatchSyncImmed([&] {
        if (m_context)
            group = m_context->osWorkGroup();
    });
    return group;
}

// Running.

void HDXSessionRunner::start()
{
    m_queue->dispatchSyncImmed([&] {
        if (m_running.load())
            return;
        // Set before anything below: restart steps and admit() test it, and a context that fails
        // during its start can ask for a restart only while it is true.
        m_running.store(true);
        ZLLogf(ZLLogLevelInfo, "Starting [%@]\n", description());
        // The runner holds both the notifier and the listener, so a strong reference in them would
        // keep it alive for good.
        std::weak_ptr<HDXSessionRunner> weak = weak_from_this();
        m_deviceNotifier = std::make_shared<const DeviceNotifierBlock>(
            [weak](const HDXDeviceSet& connected, const HDXDeviceSet& disconnected, const HDXDeviceSet& updated) {
                if (auto self = weak.lock())
                    self->devicesChanged(connected, disconnected, updated);
            });
        addDeviceNotifier(m_deviceNotifier);
        const AudioObjectPropertyAddress restarted {kFourCC("srst"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
        m_restartListener = propertyListenerWithObjectID(kAudioObjectSystemObject, restarted, weak,
            [](const std::shared_ptr<void>& target, const AudioObjectPropertyAddress*) {
                std::static_pointer_cast<HDXSessionRunner>(target)->serviceRestarted();
            });
        m_restartListener->start();
        // Told while there is no context: a node that a capture adds now simply joins the list,
        // and _start takes it in without a restart.
        for (const auto& capture : m_captures)
            capture->sessionRunnerWillStart();
        // Called directly, so starts being held do not delay the first context of a run.
        _start();
        notifyPropertyChanged();
    });
}

void HDXSessionRunner::stop()
{
    // A stop asked for on the queue, from a cycle or a callback for instance, is queued and takes
    // effect after the caller returns. From elsewhere the call waits until the session has
    // stopped.
    if (m_queue->isDispatchedOnCurrentThread()) {
        m_queue->dispatchAsync([self = shared_from_this()] { self->_stopOnQueue(); });
        return;
    }
    m_queue->dispatchSync([&] { _stopOnQueue(); });
}

void HDXSessionRunner::_stopOnQueue()
{
    // Also covers two stops queued one after the other: the second finds nothing to do.
    if (!m_running.load())
        return;
    ZLLogf(ZLLogLevelInfo, "Stopping [%@]\n", description());
    // The notifier and the listener go first, so that neither calls for a new context while the
    // session is being taken down.
    if (m_deviceNotifier) {
        removeDeviceNotifier(m_deviceNotifier);
        m_deviceNotifier = nullptr;
    }
    if (m_restartListener) {
        m_restartListener->stop();
        m_restartListener = nullptr;
    }
    _stop();
    // These flags belong to the run that ends. Left set, they would make a node added during the
    // next start's sessionRunnerWillStart count as a restart and start a context early.
    m_needsContext = false;
    m_startHeld = false;
    if (auto timer = std::exchange(m_heldStartTimer, nullptr))
        timer->cancel();
    m_restartsWithoutCycle = 0;
    // With the actual count back at 0, the next context's start is treated as a first one: it sets
    // the format, makes a new clock and tells the delegate.
    clearActualFormat();
    m_clock.store(nullptr);
    // Cleared before the captures are told, so nodes they remove in response start no new context,
    // and admitting the waiting ones below sends them no start.
    m_running.store(false);
    for (const auto& capture : m_captures)
        capture->sessionRunnerDidStop();
    // Those waiting for a held start are members all the same: the next start starts them with the others.
    admitJoinedCaptures();
    // Comes after the captures, so the delegate finds a runner that is fully stopped and may be
    // started again.
    tellDelegate([&](HDXSessionRunnerDelegate& delegate) { delegate.sessionRunnerDidStop(*this); });
    notifyPropertyChanged();
}

void HDXSessionRunner::clearActualFormat()
{
    m_frameCount[1].store(0);
    m_sampleRate[1].store(0);
}

void HDXSessionRunner::_start()
{
    checkOnQueue("a context starts on the runner's queue");
    HDXAudioContext::Captures captures(m_captures.begin(), m_captures.end());
    // State of the previous context is cleared before the new one exists, since the new one may
    // cycle, or ask for a restart, before this method returns.
    m_needsContext = false;
    m_contextStartFailed = false;
    m_contextHasCycled.store(false);
    m_context = HDXAudioContext::audioContextWithSessionRunner(shared_from_this(), captures,
        HDXAudioContext::Nodes{m_deviceNodes[0], m_deviceNodes[1]});
    if (!m_context) {
        // Records that the runner wants a context but has none. A change to a member's device, or
        // the next restart step, then tries again.
        m_needsContext = true;
        return;
    }
    m_context->setConverterAllowed(optionIsOn(HDXSessionRunnerConverterAllowedKey));
    // A value that is not a string counts as no main device. The options are all handed over
    // before initialize().
    auto mainDevice = m_options.find(HDXSessionRunnerMainDeviceUIDKey);
    m_context->setMainDeviceUID(mainDevice != m_options.end() && mainDevice->second.string()
            ? std::optional<std::string>(*mainDevice->second.string())
            : std::nullopt);
    m_context->setTapAutoStart(optionIsOn(HDXSessionRunnerTapAutoStartKey));
    // A context that cannot initialize is dropped, unlike one that fails in start(), which stays
    // in m_context until the next step stops it.
    if (!m_context->initialize()) {
        ZLLogf(ZLLogLevelError, "Initialization failed %@ [%@]\n", m_context->description(), description());
        m_context.reset();
        m_needsContext = true;
        return;
    }
    // Notes the rates the tapped devices have as this context begins; _shouldRestartForDevices
    // compares against them later.
    if (m_tapDeviceSampleRateMap) {
        for (const auto& node : m_context->viableNodes()) {
            if (node->isTap())
                (*m_tapDeviceSampleRateMap)[node->device()] = node->device()->sampleRate();
        }
    }
    // A context that passivated at its start has already asked for a restart;
    // one that failed otherwise waits for the next change. Either way its
    // devices are not active.
    if (!m_context->start()) {
        m_contextStartFailed = true;
        ZLLogf(ZLLogLevelError, "Audio IO context did not start %@ [%@]\n", m_context->description(), description());
    }
    ZLLogf(ZLLogLevelInfo, "Added %@ [%@]\n", m_context->description(), description());
}

void HDXSessionRunner::_stop()
{
    checkOnQueue("a context stops on the runner's queue");
    if (!m_context)
        return;
    // The context holds the runner: keep it alive past the context's end.
    auto self = shared_from_this();
    // Moved out before stopping, so whatever runs during the stop sees no context and cannot stop
    // it a second time.
    auto context = std::move(m_context);
    context->stop();
    // The rates describe the context that has ended. A device without a record reads as rate 0
    // later and is not taken for a change.
    if (m_tapDeviceSampleRateMap)
        m_tapDeviceSampleRateMap->clear();
    ZLLogf(ZLLogLevelInfo, "Removed %@ [%@]\n", context->description(), description());
}

void HDXSessionRunner::stopDispatchStart(const std::function<void()>& block)
{
    m_queue->dispatchSyncImmed([&] {
        // The nodes the change lets go go once the next context has started: a tap node's end destroys its taps, two
        // calls to the audio system each, and on a loaded machine the session was silent for them between contexts.
        const auto letGoAfterTheStart = m_deviceNodes;
        // A runner waiting for a change takes this one: the outermost step
        // claims it, so nested steps still restart once.
        const bool hadContext = m_context != nullptr || std::exchange(m_needsContext, false) || std::exchange(m_startHeld, false);
        // After this m_context is null, so a step nested inside the block finds no context, runs
        // its own block and leaves the single restart to the outermost one.
        if (hadContext && m_running.load())
            _stop();
        block();
        // Without a context before the step, and with none wanted, only the block has run. Running
        // is tested again because the block may have changed it.
        if (hadContext && m_running.load()) {
            if (m_startHolds > 0) {
                // The start is put off, so the session is silent from here until the last release,
                // the timer or an addCapture from off the queue makes it.
                holdStart();
                return;
            }
            // The delegate hears between the two contexts, so what it changes now still counts for
            // the one about to start.
            tellDelegate([&](HDXSessionRunnerDelegate& delegate) { delegate.sessionRunnerDidStopStart(*this); });
            _start();
        }
    });
}

// Holds are counted, so they may nest, and each needs its own releaseStarts. A context that plays
// goes on playing; only the start after a later change is put off.
void HDXSessionRunner::holdStarts()
{
    m_queue->dispatchSyncImmed([&] { ++m_startHolds; });
}

void HDXSessionRunner::releaseStarts()
{
    m_queue->dispatchSyncImmed([&] {
        platform::check(m_startHolds > 0, "starts are released only while held");
        // Only the last release acts: after two holds, the first release merely lowers the count
        // to 1.
        if (--m_startHolds > 0)
            return;
        // A held start takes the waiting captures in with it, so it needs no extra restart. With
        // no start held and nobody waiting, the call merely tidies up.
        if (m_startHeld || m_joinedCaptures.empty()) {
            startHeldContext();
            return;
        }
        // The captures that joined while the context played come in at one restart.
        stopDispatchStart([&] { admitJoinedCaptures(); });
        notifyPropertyChanged();
    });
}

void HDXSessionRunner::holdStart()
{
    m_startHeld = true;
    // A timer already set is left alone, so the limit runs from the first change: changes at 0, 20
    // and 40 ms lead to a start at 50 ms, not at 90.
    if (m_heldStartTimer)
        return;
    m_heldStartTimer = HDXDispatchTimer::init();
    m_heldStartTimer->setTimeoutHandler([weak = weak_from_this()](const std::shared_ptr<HDXDispatchTimer>&) {
        if (auto self = weak.lock())
            self->startHeldContext();
    });
    m_heldStartTimer->setTimeoutAbsolute(HDXTimeBase::absoluteTime() + HDXTimeBase::nanosecondsToAbsolute(kLongestHeldStartNanoseconds), 0);
    // Runs the timer on the runner's own queue, where startHeldContext checks that it is called.
    m_queue->addTimer(m_heldStartTimer);
}

void HDXSessionRunner::startHeldContext()
{
    checkOnQueue("a held start is made on the runner's queue");
    // The timer goes even if no start is held, so it cannot fire later for a start already made
    // and cut short the next stretch.
    if (auto timer = std::exchange(m_heldStartTimer, nullptr))
        timer->cancel();
    // Does not look at the hold count: the timer and addCapture make the start while holds are
    // still in place, and a later change is then held afresh.
    if (!std::exchange(m_startHeld, false) || !m_running.load())
        return;
    // No context plays now, so the captures that joined meanwhile come in at no cost of their own.
    admitJoinedCaptures();
    tellDelegate([&](HDXSessionRunnerDelegate& delegate) { delegate.sessionRunnerDidStopStart(*this); });
    _start();
    notifyPropertyChanged();
}

// Device changes.

void HDXSessionRunner::devicesChanged(const HDXDeviceSet& connected, const HDXDeviceSet& disconnected, const HDXDeviceSet& updated)
{
    checkOnQueue("device changes are handled on the runner's queue");
    if (!m_running.load())
        return;
    // No value means leave the context alone; an empty list means restart; a filled one means
    // restart and make the taps of those nodes again.
    auto nodes = _shouldRestartForDevices(connected, disconnected, updated);
    if (!nodes)
        return;
    // Taps are replaced between the contexts, so none is exchanged under a context that plays.
    stopDispatchStart([&] {
        for (const auto& node : *nodes)
            node->resetTaps();
    });
    notifyPropertyChanged();
}

void HDXSessionRunner::serviceRestarted()
{
    checkOnQueue("a restart of the audio service is handled on the runner's queue");
    if (!m_running.load())
        return;
    // Nothing else would make the taps again: the devices they tap are back under the same UIDs, so no
    // device change calls for it, and a context started over the taps of the last service hears nothing.
    ZLLogf(ZLLogLevelNotice, "The audio service restarted: making the taps and the context again [%@]\n", description());
    stopDispatchStart([&] {
        // A copy taken before the captures act. They may add and remove nodes, which inside this
        // block changes the lists without a restart of its own.
        const auto before = m_deviceNodes;
        for (const auto& capture : m_captures)
            capture->sessionRunnerServiceRestarted();
        // The nodes no capture made again.
        for (size_t scope = 0; scope < m_deviceNodes.size(); ++scope) {
            for (const auto& node : m_deviceNodes[scope]) {
                // A node that was there before and still is was not replaced by its capture, so
                // its taps belong to the old service. New nodes already have new taps and are
                // skipped.
                if (std::find(before[scope].begin(), before[scope].end(), node) != before[scope].end())
                    node->resetTaps();
            }
        }
    });
    notifyPropertyChanged();
}

// True when the session runs but has no context that plays: none could be made or initialized, the
// runner gave up on the format, or the start failed. A start that is merely held does not count.
bool HDXSessionRunner::isWaitingForChange() const
{
    checkOnQueue("the runner's state is read on its queue");
    return m_running.load() && (m_needsContext || m_contextStartFailed);
}

std::optional<std::vector<HDXDeviceNodePtr>> HDXSessionRunner::_shouldRestartForDevices(const HDXDeviceSet& connected,
    const HDXDeviceSet& disconnected, const HDXDeviceSet& updated)
{
    checkOnQueue("device changes are weighed on the runner's queue");
    if (isWaitingForChange()) {
        // Whatever happened to a member's device may be what lets a context run now.
        for (const auto& list : m_deviceNodes) {
            for (const auto& node : list) {
                const auto& device = node->device();
                // An empty list is returned on purpose: restart, with no taps to reset. Here an
                // update is reason enough, while for a playing context updates alone are not.
                if (connected.count(device) || disconnected.count(device) || updated.count(device))
                    return std::vector<HDXDeviceNodePtr>();
            }
        }
        return std::nullopt;
    }
    // Static, so the reference below has an empty list to refer to when there is no context.
    static const std::vector<HDXDeviceNodePtr> none;
    const auto& viable = m_context ? m_context->viableNodes() : none;
    std::vector<HDXDeviceNodePtr> answer;
    if (m_tapDeviceSampleRateMap) {
        for (const auto& node : viable) {
            if (!node->isTap())
                continue;
            auto recorded = m_tapDeviceSampleRateMap->find(node->device());
            const double was = recorded != m_tapDeviceSampleRateMap->end() ? recorded->second : 0;
            const double now = node->device()->sampleRate();
            // A recorded 44100 against 48000 now puts the node on the list. A record of 0 means
            // the rate was unknown and does not count as a change.
            if (was > 0 && now != was && std::find(answer.begin(), answer.end(), node) == answer.end()) {
                answer.push_back(node);
                ZLLogf(ZLLogLevelNotice, "Forcing reset due to %@ sample rate change (%gkHz -> %gkHz) [%@]\n",
                    node->device()->description(), was / 1000.0, now / 1000.0, description());
            }
        }
    }
    for (const auto& list : m_deviceNodes) {
        for (const auto& node : list) {
            const bool isViable = std::find(viable.begin(), viable.end(), node) != viable.end();
            // A member the context had to leave out can take part now that its device is
            // connected. The taps gathered above go along, so one restart covers both reasons.
            if (!isViable && connected.count(node->device()))
                return answer;
            // A node that is playing has lost its device; the restart makes a context without it.
            if (isViable && disconnected.count(node->device()))
                return answer;
        }
    }
    if (answer.empty())
        return std::nullopt;
    return answer;
}

// What contexts tell the runner.

void HDXSessionRunner::audioContextDidStartWithFrameCount(uint32_t frameCount, double sampleRate)
{
    // True for the first context of a run and after clearActualFormat. Other restarts keep the
    // format and the clock already in use: a session at 512 and 48000 still reports those values
    // after a node was added.
    if (m_frameCount[1].load() == 0) {
        m_frameCount[1].store(frameCount);
        m_sampleRate[1].store(sampleRate);
        auto clock = HDXUnstableClock::create(sampleRate);
        clock->setDetails(description());
        // Stored once its details are set, so a reader on another thread does not find a
        // half-prepared clock.
        m_clock.store(clock);
        ZLLogf(ZLLogLevelInfo, "Audio IO context did start [%@]\n", description());
        tellDelegate([&](HDXSessionRunnerDelegate& delegate) { delegate.sessionRunnerDidStart(*this, frameCount, sampleRate); });
        notifyPropertyChanged();
    }
    // Sent at every context start, and on a first start after sessionRunnerDidStart.
    tellDelegate([&](HDXSessionRunnerDelegate& delegate) { delegate.sessionRunnerDidChangeAudioContext(*this); });
}

void HDXSessionRunner::audioContextPerformIOCycleWithSampleTime(uint64_t sampleTime) noexcept
{
    // Lets a later configuration change tell a context that played from one that never got that
    // far. Relaxed order is enough, as no other data is read on the strength of this flag.
    m_contextHasCycled.store(true, std::memory_order_relaxed);
    if (m_performIOCycle)
        m_performIOCycle(sampleTime);
    if (auto delegate = m_delegate.lock())
        delegate->sessionRunnerPerformIOCycle(*this, sampleTime);
}

void HDXSessionRunner::audioContextDidAdjustFrameCount(HDXAudioContext&, uint32_t frameCount)
{
    // Changes the requested value. frameCount() goes on giving the actual one once that is set, so
    // the adjustment shows before the first start has been reported.
    m_frameCount[0].store(frameCount);
    m_kvo->updateValueForKey("frameCount");
}

void HDXSessionRunner::audioContextDidStopFromConfigChange(HDXAudioContext&)
{
    checkOnQueue("a configuration change is handled on the runner's queue");
    ZLLogf(ZLLogLevelNotice, "Audio IO context restarting due to config change [%@]\n", description());
    // Counts contexts in a row that stopped without a cycle. With conversion off, a first such
    // context gives 1 and a restart, a second gives 2 and the runner gives up; one that cycled
    // sets it back to 0.
    m_restartsWithoutCycle = m_contextHasCycled.load() ? 0 : m_restartsWithoutCycle + 1;
    // Without conversion the first restart adopts the device's format; a
    // second context that cannot run a single cycle would only make a third,
    // and so on without end: wait for a change instead.
    const bool giveUp = m_restartsWithoutCycle > 1 && !optionIsOn(HDXSessionRunnerConverterAllowedKey);
    if (giveUp) {
        ZLLogf(ZLLogLevelError, "Audio IO context cannot run the session's format, waiting for a change [%@]\n", description());
        // Stops without the restart step, which would start again at once. With m_needsContext
        // set, isWaitingForChange() turns true and a change to a member's device brings the next
        // try.
        _stop();
        m_needsContext = true;
        // After the change, the format gets its two tries again.
        m_restartsWithoutCycle = 0;
        notifyPropertyChanged();
        return;
    }
    stopDispatchStart([&] {
        if (optionIsOn(HDXSessionRunnerConverterAllowedKey)) {
            ZLLogf(ZLLogLevelError, "Converter allowed\n");
        } else {
            ZLLogf(ZLLogLevelError, "Converter not allowed, clearing actual values...\n");
            // Must happen between the contexts: the next one then finds no actual format and sets
            // its own when it starts. With conversion allowed the format stays, and the new
            // context has to deliver it.
            clearActualFormat();
            tellDelegate([&](HDXSessionRunnerDelegate& delegate) { delegate.sessionRunnerDidStopFromConfigChange(*this); });
        }
        for (const auto& capture : m_captures)
            capture->sessionRunnerDidStopFromConfigChange();
    });
    notifyPropertyChanged();
}

void HDXSessionRunner::updateChannelMap()
{
    checkOnQueue("routing is rebuilt on the runner's queue, between cycles");
    // Nodes change their mappings with or without a context; when there is none, no routing exists
    // to rebuild.
    if (m_context)
        m_context->updateChannelMap();
}

void HDXSessionRunner::captureDidUpdateSourceActive(HDXSessionCapture& capture, bool active)
{
    tellDelegate([&](HDXSessionRunnerDelegate& delegate) { delegate.sessionRunnerCaptureDidUpdateSourceActive(*this, capture, active); });
}
