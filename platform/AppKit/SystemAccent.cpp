// platform::appkit::SystemAccent: the simulated accent and the offered light-tint answer, behind one lock.
#include "platform/AppKit/SystemAccent.h"

#include <mutex>
#include <utility>

#include "platform/Observation/NotificationCenter.h"

namespace platform::appkit {
namespace {

// Holds one simulated system accent and one optional light-tint answer for the whole process, both
// behind a single mutex. Getters return copies taken under the lock, and setters replace values
// under it. Each call locks separately, so a colour and a description read in two calls may come
// from different accents if another thread sets one in between. Setters announce nothing: make the
// changes first, then post the notification.
struct Accent {
    bool multicolor = false;
    bool graphite = false;
    graphics::Color color = graphics::Color::sRGB(0, 0.478, 1);
    // Spells out the components of the default colour above, so the two defaults must change
    // together.
    std::string description = "sRGB IEC61966-2.1 colorspace 0 0.478 1 1 (controlAccentColor Blue)";
};

struct State {
    std::mutex mutex;
    Accent accent;                        // Guarded by mutex.
    AppearanceLightTint::Answer lightTint;  // Guarded by mutex.
};

State& state()
{
    // Never destroyed: asked by code that may run while the process exits.
    static auto* shared = new State();
    return *shared;
}

} // namespace

bool SystemAccent::isMulticolor()
{
    std::lock_guard lock(state().mutex);
    return state().accent.multicolor;
}

void SystemAccent::setMulticolor(bool multicolor)
{
    std::lock_guard lock(state().mutex);
    state().accent.multicolor = multicolor;
}

bool SystemAccent::isGraphite()
{
    std::lock_guard lock(state().mutex);
    return state().accent.graphite;
}

void SystemAccent::setGraphite(bool graphite)
{
    std::lock_guard lock(state().mutex);
    state().accent.graphite = graphite;
}

graphics::Color SystemAccent::effectiveAccentColor()
{
    std::lock_guard lock(state().mutex);
    return state().accent.color;
}

std::string SystemAccent::effectiveAccentDescription()
{
    std::lock_guard lock(state().mutex);
    return state().accent.description;
}

void SystemAccent::setEffectiveAccent(graphics::Color color, std::string description)
{
    std::lock_guard lock(state().mutex);
    state().accent.color = color;
    state().accent.description = std::move(description);
}

void SystemAccent::reset()
{
    std::lock_guard lock(state().mutex);
    // Only the accent returns to its defaults; an offered light-tint answer stays until it is
    // withdrawn.
    state().accent = Accent{};
}

void SystemAccent::postSystemColorsDidChange()
{
    // Posted without holding the lock, so an observer can read the accent from its handler without
    // deadlocking.
    observation::NotificationCenter::defaultCenter().post(kSystemColorsDidChangeNotification);
}

std::optional<bool> AppearanceLightTint::isLightTintColor(const graphics::Color& color)
{
    Answer answer;
    {
        std::lock_guard lock(state().mutex);
        // Works on a copy, so a withdraw on another thread cannot destroy the function during the
        // call; a call already under way may therefore finish after the withdrawal.
        answer = state().lightTint;
    }
    // Asked outside the lock: the answer is the test's code.
    if (!answer)
        return std::nullopt;
    return answer(color);
}

void AppearanceLightTint::offer(Answer answer)
{
    std::lock_guard lock(state().mutex);
    state().lightTint = std::move(answer);
}

void AppearanceLightTint::withdraw()
{
    std::lock_guard lock(state().mutex);
    // An empty function is what isLightTintColor takes for a missing member, so offering an empty
    // answer has the same effect.
    state().lightTint = nullptr;
}

} // namespace platform::appkit
