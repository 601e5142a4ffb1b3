// TNHeadlessSession: what a run without a screen does for each command it reads: the change a person would make in
// the popover, made on the models, and one line of answer.
#pragma once

// Main thread, as the models. Each answer is one line without its line end:
// "ok", "ok <what it shows>", "source <bundle id>" lines ending in "ok", or
// "error <reason>". A command about an application without a source is
// refused; the sources appear once their applications play.

#include <map>
#include <memory>
#include <string>

#include "TNHeadlessCommand.h"
#include "platform/Combine/AnyCancellable.h"

class TNAppModelSource;
class TNMeter;

class TNHeadlessSession {
public:
    std::string perform(const TNHeadlessCommand& command);

private:
    std::string levelOf(TNAppModelSource& source);
    // One meter per source, made at the first reading of its level and kept, as a shown popover row keeps its own.
    // It reads "settling", not silence, until it has shown a sound, or levels have come for a second (a silent
    // source): the first levels of a graph just given its meter are those of no sound yet.
    struct Settling {
        bool settled = false;
        // TNMeter::now() of the first levels; below 0 before them.
        double firstLevels = -1;
    };
    struct SourceMeter {
        std::shared_ptr<TNMeter> meter;
        std::shared_ptr<Settling> settling = std::make_shared<Settling>();
        platform::combine::AnyCancellable mixes;
    };
    std::map<std::string, SourceMeter> m_meters;
};

// The 10-band equaliser's band at `frequency` (31.25 Hz and each octave above it), or -1.
int TNEqualizerBandAt(double frequency);
