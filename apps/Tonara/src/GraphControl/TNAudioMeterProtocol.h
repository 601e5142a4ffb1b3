// TNAudioMeterProtocol: what a level view reads of a meter, so that a view takes a source's meter or the engine's
// meter of a device alike.
#pragma once

#include <memory>

class TNAudioMeter;

// Each read of a maximum may first let the meter's levels decay up to now, hence the reads are not const. A
// source's meter is read on the main thread only, as everything of it is. Two meters are equal when they are the
// same meter, whatever stands for it.
class TNAudioMeterProtocol {
public:
    virtual ~TNAudioMeterProtocol() = default;

    virtual bool active() const = 0;
    virtual float clipStereoMax() = 0;
    virtual float peakStereoMax() = 0;
    virtual float rmsStereoMax() = 0;

    friend bool operator==(const TNAudioMeterProtocol& one, const TNAudioMeterProtocol& other)
    {
        return one.meterIdentity() == other.meterIdentity();
    }

protected:
    // The meter object the reads reach.
    virtual const void* meterIdentity() const = 0;
};

// The engine's meter of a device as a view reads it; nullptr for none.
std::shared_ptr<TNAudioMeterProtocol> TNAudioMeterProtocolFor(std::shared_ptr<TNAudioMeter> meter);
