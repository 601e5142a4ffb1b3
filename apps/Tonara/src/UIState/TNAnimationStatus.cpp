// TNAnimationStatus: the gate, counted animations with their fallback, and the Vedid Uvazod window.
#include "TNAnimationStatus.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

#include "MWErrorWindow.h"
#include "MWVoiceOver.h"
#include "ModifierFlagMonitor.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/Queue.h"
#include "platform/QuartzCore/Animation.h"
#include "platform/QuartzCore/Transaction.h"
#include "platform/System/LaunchArguments.h"
#include "platform/Foundation/Check.h"

using namespace std::chrono_literals;
using platform::dispatch::Queue;
using platform::quartz::Animation;
using platform::quartz::Transaction;

namespace {

// Bits 17 to 20, the four key masks of ModifierFlagMonitor added up: 0x20000 + 0x40000 + 0x80000 +
// 0x100000.
constexpr uint64_t kModifierMask = 0x1E0000;
constexpr auto kConfigFlagHold = 200ms;
constexpr auto kConfigAnimationWindow = 1500ms;

TNAnimationStatus::QuickConfigApplier& quickConfigApplier()
{
    static auto* applier = new TNAnimationStatus::QuickConfigApplier();   // Main thread only; never destroyed.
    return *applier;
}

// Runs `changes` inside an ease-in-out animation of `duration`; `completion` (may be empty) runs on the main
// queue once what they animated is logically complete.
void withEaseInOutAnimation(platform::dispatch::Duration duration, const std::function<void()>& changes,
    std::function<void()> completion)
{
    // `changes` runs between begin and commit, on the caller's stack, so whatever it sets is done
    // when this returns. It is called unchecked and must not be empty.
    Transaction::begin(Animation::easeInOut(duration), std::move(completion));
    changes();
    Transaction::commit();
}

} // namespace

TNAnimationStatus& TNAnimationStatus::shared()
{
    static auto* status = new TNAnimationStatus(PassKey{});   // Never destroyed: completions may run while the process exits.
    return *status;
}

bool TNAnimationStatus::launchDisablesAnimations(const std::vector<std::string>& arguments, const char* variableValue)
{
    // The whole argument must match; "--disable-animations=1" does not count. The variable is
    // looked at only when the switch is absent.
    if (std::find(arguments.begin(), arguments.end(), kDisableAnimationsArgument) != arguments.end())
        return true;
    if (!variableValue)
        return false;
    std::string value(variableValue);
    // The characters go through unsigned char because tolower is undefined for negative values,
    // which a plain char can hold.
    std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return value == "1" || value == "true";
}

bool TNAnimationStatus::animationsDisabled()
{
    static const bool disabled = launchDisablesAnimations(platform::system::launchArguments(), std::getenv(kDisableAnimationsVariable));
    return disabled;
}

bool TNAnimationStatus::gateIsOpen()
{
    return !animationsDisabled() && !platform::appkit::Workspace::shared().accessibilityDisplayShouldReduceMotion()
        && !MWIsVoiceOverActive();
}

platform::dispatch::Duration TNAnimationStatus::slowMotionDuration()
{
    // Masking leaves out Caps Lock and the device bits, so Shift with Caps Lock on still gives 600
    // ms. Shift with Option leaves 0xA0000, which is not Shift alone, and gives 150 ms.
    const uint64_t held = ModifierFlagMonitor::shared().modifiersPressed.get() & kModifierMask;
    return held == ModifierFlagMonitor::kShiftKeyMask ? platform::dispatch::Duration(600ms) : platform::dispatch::Duration(150ms);
}

int TNAnimationStatus::isDefaultAnimating() const
{
    // The read is reported to the registrar by name; the name must match the one the setter passes
    // to withMutation, or observers miss the change.
    m_registrar.access("isDefaultAnimating");
    return m_isDefaultAnimating;
}

bool TNAnimationStatus::isAnimating() const
{
    m_registrar.access("isAnimating");
    return m_isAnimating;
}

int TNAnimationStatus::configAnimationFlag() const
{
    m_registrar.access("configAnimationFlag");
    return m_configAnimationFlag;
}

void TNAnimationStatus::setIsDefaultAnimating(int count)
{
    m_registrar.withMutation("isDefaultAnimating", [&] { m_isDefaultAnimating = count; });
    const bool animating = count > 0;
    // isAnimating is announced only when it flips. Two overlapping animations take the count 1, 2,
    // 1, 0 but change this flag twice, at the first start and the last end.
    if (animating != m_isAnimating)
        m_registrar.withMutation("isAnimating", [&] { m_isAnimating = animating; });
}

void TNAnimationStatus::setConfigAnimationFlag(int count)
{
    m_registrar.withMutation("configAnimationFlag", [&] { m_configAnimationFlag = count; });
}

void TNAnimationStatus::runAnimation(std::function<void()> changes, std::function<void()> completion)
{
    if (!gateIsOpen()) {
        // Runs before the call returns and leaves the counts alone, so isAnimating stays as it
        // was.
        if (changes)
            changes();
        // Queued rather than called here, so a caller's completion runs after runAnimation has
        // returned, just as with an open gate.
        Queue::main()->async([completion = std::move(completion)] {
            if (completion)
                completion();
        });
        return;
    }
    auto& status = shared();
    status.setIsDefaultAnimating(status.m_isDefaultAnimating + 1);
    // Shared by the fallback and the animation's completion: the first of them finishes, the other finds it done.
    struct Finish {
        bool finished = false;
        std::function<void()> completion;
    };
    auto finish = std::make_shared<Finish>(Finish{false, std::move(completion)});
    auto finishOnce = [finish] {
        // Both callers run on the main queue, so a plain flag is enough. Without it the count
        // would go down twice for one animation.
        if (finish->finished)
            return;
        finish->finished = true;
        auto& status = shared();
        // Lowered before the completion runs, so a completion that reads the count, or starts the
        // next animation, no longer finds this one in it.
        status.setIsDefaultAnimating(status.m_isDefaultAnimating - 1);
        if (auto completion = std::move(finish->completion))
            completion();
    };
    const auto duration = slowMotionDuration();
    Queue::main()->after(duration, finishOnce);
    // An empty `changes` is replaced by a function that does nothing, as withEaseInOutAnimation
    // calls it without a test.
    withEaseInOutAnimation(duration, changes ? changes : [] { }, finishOnce);
}

void TNAnimationStatus::runAnimationOnMain(std::function<void()> changes, std::function<void()> completion)
{
    // `mutable` lets the block move its captures on. The gate and the Shift key are read when the
    // block runs, not when it is queued.
    Queue::main()->async([changes = std::move(changes), completion = std::move(completion)]() mutable {
        runAnimation(std::move(changes), std::move(completion));
    });
}

void TNAnimationStatus::setQuickConfigApplier(QuickConfigApplier applier)
{
    quickConfigApplier() = std::move(applier);
}

std::shared_ptr<MWErrorToken> TNAnimationStatus::loadQuickConfig(const std::shared_ptr<TNQuickConfig>& config,
    const LoadContexts& options, bool animated)
{
    const auto& apply = quickConfigApplier();
    platform::check(bool(apply), "a Vedid Uvazod loaded before the application controller installed its applier");
    // Without animation the flag is not raised.
    if (!animated)
        return apply(config, options);
    setConfigAnimationFlag(m_configAnimationFlag + 1);
    const platform::dispatch::Duration window = gateIsOpen() ? platform::dispatch::Duration(kConfigAnimationWindow) : platform::dispatch::Duration(0);
    // The flag comes down after 1700 ms with the gate open and after 200 ms with it closed. The
    // block reads the count when it fires, so overlapping loads each take off their own one.
    Queue::main()->after(kConfigFlagHold + window, [] {
        auto& status = shared();
        status.setConfigAnimationFlag(status.m_configAnimationFlag - 1);
    });
    // Animated whatever the gate says: only how long the flag stays up depends on it.
    std::shared_ptr<MWErrorToken> result;
    // The applier runs inside this call, which is why `result` can be captured by reference and is
    // filled when it is returned.
    withEaseInOutAnimation(slowMotionDuration(), [&] { result = apply(config, options); }, nullptr);
    return result;
}
