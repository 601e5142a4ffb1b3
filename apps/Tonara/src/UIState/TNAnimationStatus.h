// TNAnimationStatus: whether the interface animates, and the animations it runs, counted.
#pragma once

// Animations are off when the process was started with "--disable-animations"
// or with TN_DISABLE_ANIMATIONS set to "1" or "true" (any case), while Reduce
// Motion is on, and while VoiceOver runs. The launch half is read once; the
// other two are asked at every call. Shift alone held makes animations slow.
// The counts are observation-tracked (withObservationTracking sees their
// reads). Main thread.
//
//     TNAnimationStatus::runAnimation([&] { row->setOpacity(0); }, [weak] { ... });
//     if (!TNAnimationStatus::disabledByLaunch() && !reduceMotion && !voiceOver) ...

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "StorageContext.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Observation/ObservationTracking.h"

class MWErrorToken;
class TNQuickConfig;

class TNAnimationStatus {
public:
    static constexpr const char* kDisableAnimationsArgument = "--disable-animations";
    static constexpr const char* kDisableAnimationsVariable = "TN_DISABLE_ANIMATIONS";

    static TNAnimationStatus& shared();

    // Computed once per process, on first use, from the arguments and
    // environment the program received.
    static bool animationsDisabled();
    static bool disabledByLaunch() { return animationsDisabled(); }
    // The rule itself: an argument that is exactly the switch, or the
    // variable's value (null: absent) "1" or, lower-cased, "true".
    static bool launchDisablesAnimations(const std::vector<std::string>& arguments, const char* variableValue);
    // Open only while the launch flag, Reduce Motion and VoiceOver are all
    // off, asked in that order, the first that is on closing it.
    static bool gateIsOpen();
    // 0.6 s while Shift alone of the four modifiers is held, else 0.15 s.
    static platform::dispatch::Duration slowMotionDuration();

    // Animations begun by runAnimation and not yet finished.
    int isDefaultAnimating() const;
    bool isAnimating() const;
    // Vedid Uvazod loads whose animation window is still open.
    int configAnimationFlag() const;

    // `changes` runs inside an ease-in-out animation while the gate is open,
    // else at once; `completion` runs once either way, on a later turn of the
    // main queue: when the animation is logically complete or after its
    // duration, whichever comes first.
    static void runAnimation(std::function<void()> changes, std::function<void()> completion);
    // The same, begun on the main queue's next turn.
    static void runAnimationOnMain(std::function<void()> changes, std::function<void()> completion);

    // Applies `config` with the caller's options, inside an animation when
    // `animated` (the flag stays raised 0.2 s, plus 1.5 s while the gate is
    // open); answers the error window's token when applying failed.
    using QuickConfigApplier = std::function<std::shared_ptr<MWErrorToken>(const std::shared_ptr<TNQuickConfig>&, const LoadContexts&)>;
    std::shared_ptr<MWErrorToken> loadQuickConfig(const std::shared_ptr<TNQuickConfig>& config, const LoadContexts& options, bool animated);
    // The application controller's way of applying a Vedid Uvazod, which it
    // installs as it starts; loading before that is a programming fault.
    static void setQuickConfigApplier(QuickConfigApplier applier);

    struct PassKey { };
    explicit TNAnimationStatus(PassKey) { }

private:
    void setIsDefaultAnimating(int count);
    void setConfigAnimationFlag(int count);

    platform::observation::ObservationRegistrar m_registrar;
    int m_isDefaultAnimating = 0;
    bool m_isAnimating = false;
    int m_configAnimationFlag = 0;
};
