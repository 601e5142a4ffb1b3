// MediaOutput: where a renderer's audio goes, and what an output pulls from and reports to.
#pragma once

// An output plays at its own clock and pulls what it plays from the sources
// attached to it, period by period. The pull (render) is the real-time path:
// it allocates nothing, takes no lock and logs nothing. What a source does
// between pulls (releasing what it played, waking a requester) runs in
// afterRender, on the output's thread outside the real-time region. An
// output reports its troubles to its sources on that thread too.
//
// Kinds of outputs are implementations of this interface: the simulated one
// (SimulatedOutput), a network one. Outputs are found by their unique ID
// (MediaOutputs), so a renderer told a device UID plays there.

#include "platform/Foundation/Error.h"
#include "platform/Media/MediaClock.h"
#include "platform/Media/Time.h"

#include <memory>
#include <span>
#include <string>

namespace platform::media {

class MediaOutputSource {
public:
    virtual ~MediaOutputSource() = default;

    // Fills all of `interleaved` (frames × channels floats) with what plays
    // from `hostTime` on; silence where there is nothing. Real-time safe.
    virtual void render(std::span<float> interleaved, uint32_t channels, const Time& hostTime) noexcept = 0;
    // After each pull, on the output's thread, outside the real-time region.
    virtual void afterRender() = 0;

    // The output's troubles, on the output's thread.
    virtual void outputDidFail(const Error& error) = 0;
    virtual void outputWasFlushedAutomatically() = 0;
    virtual void outputConfigurationDidChange() = 0;
};

class MediaOutput {
public:
    virtual ~MediaOutput() = default;

    virtual std::string uniqueID() const = 0;
    // The clock the output plays by; a time base following it runs at the output's rate.
    virtual std::shared_ptr<const MediaClock> clock() const = 0;
    virtual double sampleRate() const = 0;
    virtual uint32_t channelCount() const = 0;
    // False while the output will not pull at all: a renderer on it is then
    // never ready for more media data. Any thread, without blocking.
    virtual bool acceptsMedia() const { return true; }

    // Any thread. A source is held weakly and pulled from the next period
    // on; detaching guarantees no pull of it starts after the call returns.
    virtual void attach(std::shared_ptr<MediaOutputSource> source) = 0;
    virtual void detach(const MediaOutputSource* source) = 0;
};

} // namespace platform::media
