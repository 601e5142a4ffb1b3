// TNEffectHost: what an effect asks of the source whose chain it is in.
#pragma once

// The source lies above the effects; it implements this, and an effect
// whose super model is no host has no source. Main thread.

#include <memory>
#include <optional>
#include <vector>

class TNEffectModel;
using TNEffectList = std::vector<std::shared_ptr<TNEffectModel>>;

class TNEffectHost {
public:
    virtual ~TNEffectHost() = default;

    // The source's switch that bypasses every effect of its chain.
    virtual bool disableEffects() const = 0;
    // Whether the source's row draws as selected, which its effects' rows follow.
    virtual bool rowDrawsSelected() const = 0;
    // Recomputes the badge that says whether any effect processes.
    virtual void refreshFXBadge() = 0;
    // Decodes the effect records kept back at load time, if any.
    virtual void loadDeferredEffects() = 0;
    virtual TNEffectList currentEffects() const = 0;
    // Drops records still deferred, then sets the chain.
    virtual void setEffects(TNEffectList effects) = 0;
    // Lowers the volume to the ceiling, or to the range the source allows now; never raises it.
    virtual void pullVolumeWithin(std::optional<double> ceiling) = 0;
};
