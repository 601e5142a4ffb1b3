// TNVODuckingController: follows VoiceOver's ducking of other audio from its log messages, as a level that fades towards each reported value.
#include "TNVODuckingController.h"

#include "HDXDevice+TNAudioDucking.h"
#include "HDXDevice+TNAudioVirtualVolume.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "HDXProcess.h"
#include "HDXProcessManager+TNAudio.h"
#include "TNAudioDebugLog.h"
#include "TNAudioImmediateDispatch.h"
#include "TNAudioStandardDefaults.h"
#include "TNLogReader.h"
#include "TNRegularExpression.h"

#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <optional>

using platform::dispatch::MonotonicClock;
using platform::dispatch::Queue;

namespace {

// Levels closer together than this count as equal, both when a log line is weighed for a new fade
// and when a running fade checks whether it has arrived.
constexpr double kLevelTolerance = 0.001;
constexpr auto kFadeStep = std::chrono::milliseconds(100);

bool isVoiceOver(const std::shared_ptr<HDXProcess>& process)
{
    return process && process->bundleID() == TNVoiceOverBundleID;
}

// Falls back to 0.425 when nothing is stored, when the stored object is not a number, or when it
// yields no double.
double rememberedLevel()
{
    auto stored = TNAudioStandardDefaults()->objectForKey(TNLastDuckVolumeKey);
    return stored && stored->isNumber() ? stored->doubleValue().value_or(TNDefaultDuckVolume) : TNDefaultDuckVolume;
}

// Parses the whole text or gives nothing: "73" gives 73, while "73a", a group that took no part
// and a value too large for T (4294967296 for uint32_t) give nothing. The expression's \d also
// lets Unicode digits through, and from_chars rejects those.
template<typename T>
std::optional<T> number(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    T value{};
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return value;
}

// Takes the will or did announcement as a member pointer, so setDuckVolume() can bracket its store
// with both. Without a VoiceOver device nothing is announced.
void announceOnVoiceOverDevice(void (HDXDevice::*announce)(const std::string&))
{
    if (auto device = voiceOverDevice())
        ((*device).*announce)(std::string(TNAudioVirtualVolumeKeyPath));
}

} // namespace

// One fade: the task the next fade cancels. Only `cancelled` is touched off the main queue.
struct TNVODuckingController::Fade {
    explicit Fade(double target) : target(target) { }
    const double target;
    std::atomic<bool> cancelled{false};
    // Filled in with `from` and `duration` when the fade begins on the main queue, not when it is
    // requested.
    platform::dispatch::TimePoint start{};
    double from = 1.0;
    double duration = 0;
};

TNVODuckingController& TNVODuckingController::shared()
{
    // Allocated and never freed, so no destructor runs at process exit. The static's
    // initialisation makes concurrent first calls share one follower.
    static auto* follower = new std::shared_ptr<TNVODuckingController>(create(HDXProcessManager::sharedProcessManager()));
    return **follower;
}

std::shared_ptr<TNVODuckingController> TNVODuckingController::create(const std::shared_ptr<HDXProcessManager>& manager)
{
    // Registration has to wait until make_shared has returned, because weak_from_this() is still
    // empty inside the constructor.
    auto follower = std::make_shared<TNVODuckingController>(PassKey());
    follower->registerWith(manager);
    return follower;
}

TNVODuckingController::TNVODuckingController(PassKey) { }

TNVODuckingController::~TNVODuckingController()
{
    // The manager is held weakly and may already be gone, in which case there is nothing to
    // unregister from.
    if (auto manager = m_manager.lock(); manager && m_observer)
        removeProcessNotifierObject(*manager, m_observer);
    std::lock_guard lock(m_fadeMutex);
    if (m_duckTask)
        m_duckTask->cancelled = true;
}

void TNVODuckingController::registerWith(const std::shared_ptr<HDXProcessManager>& manager)
{
    m_manager = manager;
    // Read once and bound into the notifier, so targets that later fades store do not alter the
    // level this follower applies.
    const double remembered = rememberedLevel();
    std::weak_ptr<TNVODuckingController> weak = weak_from_this();
    m_observer = addProcessNotifier(*manager,
        [weak, remembered](const HDXProcessSet& appeared, const HDXProcessSet& terminated, const HDXProcessSet& updated) {
            if (auto self = weak.lock())
                self->processesChanged(appeared, terminated, updated, remembered);
        });
}

void TNVODuckingController::processesChanged(const HDXProcessSet& appeared, const HDXProcessSet& terminated,
    const HDXProcessSet& updated, double remembered)
{
    if (std::any_of(appeared.begin(), appeared.end(), isVoiceOver))
        startMonitor();
    if (std::any_of(terminated.begin(), terminated.end(), isVoiceOver)) {
        TNAudioDebugLog([] { return std::string("TNVODuckingController: Stopping VO duck monitor."); });
        m_logReader.reset();
        // This branch leaves the VoiceOver device set, so the steps back up to 1 can still be
        // announced on it.
        fadeDuckVolume(1.0);
    }
    for (const auto& process : updated) {
        if (!isVoiceOver(process))
            continue;
        // Tested before the device is set further down, otherwise the first sight of an active
        // VoiceOver would already have a device and the remembered level would not be applied.
        if (process->isActive() && !voiceOverDevice())
            fadeDuckVolume(remembered);
        std::shared_ptr<HDXDevice> output;
        for (const auto& device : process->activeDevices()) {
            if (!device->isInput()) {
                output = device;
                break;
            }
        }
        // Takes the first active device that is not an input. With none, the known device is kept
        // rather than cleared.
        setVoiceOverDevice(output ? output : voiceOverDevice());
    }
}

void TNVODuckingController::startMonitor()
{
    TNAudioDebugLog([] { return std::string("TNVODuckingController: Starting VO duck monitor"); });
    // Each monitor has its own last level, starting at 0.0, so a first report of 0.425 starts a
    // fade whatever an earlier monitor saw.
    auto lastReported = std::make_shared<double>(0.0);
    std::weak_ptr<TNVODuckingController> weak = weak_from_this();
    // The follower lives for the process; held weakly, a test's follower can go.
    auto reader = std::make_unique<TNLogReader>("VoiceOver", std::vector<std::string>{"AudioDeviceDuck"},
        [weak, lastReported](const std::string& line) {
            if (auto self = weak.lock())
                self->handleDuckLine(line, *lastReported);
        });
    reader->start();
    m_logReader = std::move(reader);
}

void TNVODuckingController::handleDuckLine(const std::string& line, double& lastReportedLevel)
{
    // "AudioDeviceDuck(73, 0.425," yields the groups "73" and "0.425". The level needs a decimal
    // point, so "AudioDeviceDuck(73, 1," does not match and the line is ignored.
    auto expression = TNRegularExpression::compile(R"(AudioDeviceDuck\((\d+), (\d+\.\d+),)");
    auto match = expression ? expression->firstMatch(line) : std::nullopt;
    if (!match)
        return;
    // The device is updated even when the level is unchanged. The lookup and the update go to the
    // main queue, since this runs on the reader's queue.
    if (auto deviceID = number<uint32_t>((*match)[1])) {
        asyncImmed(Queue::main(), [id = *deviceID] {
            auto device = HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceID(id, false);
            setVoiceOverDevice(device ? device : voiceOverDevice());
        });
    }
    const double level = number<double>((*match)[2]).value_or(1.0);
    if (std::abs(level - lastReportedLevel) >= kLevelTolerance) {
        TNAudioDebugLog([&] {
            auto device = voiceOverDevice();
            return "Got duck volume " + TNAudioDescription(level) + " for device "
                + (device ? device->deviceUID().value_or("") : std::string());
        });
        fadeDuckVolume(level);
    }
    // Stored for each matching line, so the next comparison is with the line before it, whether or
    // not that one started a fade.
    lastReportedLevel = level;
}

void TNVODuckingController::fadeDuckVolume(double target)
{
    TNAudioDefaultsSet(TNLastDuckVolumeKey, platform::foundation::Value(target));
    auto fade = std::make_shared<Fade>(target);
    {
        std::lock_guard lock(m_fadeMutex);
        // Swapping under the mutex means that two callers cannot both leave their fade running:
        // the later one cancels the earlier.
        if (m_duckTask)
            m_duckTask->cancelled = true;
        m_duckTask = fade;
    }
    std::weak_ptr<TNVODuckingController> weak = weak_from_this();
    Queue::main()->async([weak, fade] {
        auto self = weak.lock();
        // A fade replaced before the main queue reached it ends here without touching the level.
        if (!self || fade->cancelled)
            return;
        fade->start = MonotonicClock::now();
        // Read only now, so a fade that interrupts another continues from the level reached so far
        // and does not jump.
        fade->from = self->duckVolume();
        fade->duration = fade->from > fade->target ? 0.1 : 1.0;
        TNAudioDebugLog([&] {
            return "Fading VO ducking volume from " + TNAudioDescription(fade->from) + " -> " + TNAudioDescription(fade->target)
                + " over " + TNAudioDescription(fade->duration) + "s";
        });
        self->step(fade);
    });
}

void TNVODuckingController::step(const std::shared_ptr<Fade>& fade)
{
    if (fade->cancelled || std::abs(fade->target - duckVolume()) <= kLevelTolerance)
        return;
    const double elapsed = std::chrono::duration<double>(MonotonicClock::now() - fade->start).count();
    if (elapsed >= fade->duration) {
        setDuckVolume(fade->target);
        return;
    }
    // Progress follows the clock, not a count of steps, so late steps do not lengthen a fade.
    // Going up from 0.425 to 1.0, the step at 0.5 s sets 0.425 + 0.575 * 0.5 = 0.7125.
    setDuckVolume(fade->from + (fade->target - fade->from) * elapsed / fade->duration);
    std::weak_ptr<TNVODuckingController> weak = weak_from_this();
    Queue::main()->after(kFadeStep, [weak, fade] {
        if (auto self = weak.lock())
            self->step(fade);
    });
}

void TNVODuckingController::setDuckVolume(double level)
{
    announceOnVoiceOverDevice(&HDXDevice::willChangeValueForKey);
    m_duckVolume = level;
    announceOnVoiceOverDevice(&HDXDevice::didChangeValueForKey);
}
