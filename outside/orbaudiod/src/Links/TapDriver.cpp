// TapDriver: the test-signal runs of a registered tap's IO context, each cycle checked.
#include "TapDriver.h"

#include "Archive.h"
#include "Links.h"
#include "TapContextRun.h"

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Value.h"
#include "platform/Mach/Mach.h"

#include <chrono>
#include <cmath>

using namespace platform::mach;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace orbaudiod {

namespace {

using namespace std::chrono_literals;

constexpr auto kCyclePatience = 10s;
// Not 0, the output time a fresh area starts with, so the first cycle can't be taken as answered
// before the tap has written its time.
constexpr int64_t kFirstSampleTime = 4096;

// The test signal: a different sine on each channel, a function of the frame alone.
float testSample(int64_t frame, uint32_t channel)
{
    // Frames before the start are silent, which is what a delayed output is expected to carry at
    // first. Channel 0 repeats every 193 frames, channel 1 twice as fast, so swapped channels show
    // up as a mismatch.
    return frame < 0 ? 0.0f : float(0.25 * std::sin(2 * M_PI * double(frame) * (channel + 1) / 193.0));
}

Answer answerWith(const Dictionary& reply)
{
    Answer answer;
    answer.data = archive(reply);
    return answer;
}

Answer failed(const std::string& message)
{
    Answer answer;
    answer.data = errorReply(message);
    return answer;
}

// Three outcomes: a missing key gives `absent`, a value in range gives itself, and a value that is
// no number or out of range gives nothing, which drive() refuses.
std::optional<uint32_t> countOf(const Dictionary& dictionary, std::string_view key, uint32_t maximum, uint32_t absent)
{
    const Value* value = dictionary.find(key);
    if (!value)
        return absent;
    std::optional<int64_t> count = value->number() ? value->integerValue() : std::nullopt;
    if (!count || *count < 0 || *count > int64_t(maximum))
        return std::nullopt;
    return uint32_t(*count);
}

void writeTestSignal(TapContextRun& run, int64_t sampleTime)
{
    float* input = run.input();
    for (uint32_t frame = 0; frame < run.frames(); ++frame) {
        for (uint32_t channel = 0; channel < run.channels(); ++channel)
            input[size_t(frame) * run.channels() + channel] = testSample(sampleTime - kFirstSampleTime + frame, channel);
    }
}

// Whether the cycle's output is its input `latency` frames earlier, times `gain`.
bool outputMatches(const TapContextRun& run, int64_t sampleTime, double gain, uint32_t latency)
{
    const float* output = run.output();
    for (uint32_t frame = 0; frame < run.frames(); ++frame) {
        for (uint32_t channel = 0; channel < run.channels(); ++channel) {
            // Signed 64-bit arithmetic, so early frames go negative instead of wrapping. With a
            // latency of 64, frame 10 of the first cycle gives -54, which is silence; in the
            // second cycle of 512 frames it gives 458.
            const int64_t source = sampleTime - kFirstSampleTime + frame - latency;
            const double expected = gain * testSample(source, channel);
            if (std::abs(output[size_t(frame) * run.channels() + channel] - expected) > 1e-5)
                return false;
        }
    }
    return true;
}

Answer drive(PortName tapPort, const Dictionary& command)
{
    const Value* context = command.find("context");
    if (!context || !context->dictionary())
        return failed("context not valid");
    const Dictionary& config = *context->dictionary();
    // Absent channels or frames become 0 and are refused below, so both are required. Cycles and
    // the first sequence number default to 1 and latency to 0; 0 cycles is allowed and only opens
    // and stops the context.
    std::optional<uint32_t> channels = countOf(config, "channels", TapContextRun::kMaximumChannels, 0);
    std::optional<uint32_t> frames = countOf(config, "frames", TapContextRun::kMaximumFrames, 0);
    const Value* rateValue = config.find("rate");
    const double rate = rateValue && rateValue->number() ? rateValue->doubleValue().value_or(0) : 0;
    std::optional<uint32_t> cycles = countOf(command, "cycles", 1 << 20, 1);
    std::optional<uint32_t> latency = countOf(command, "latency", TapContextRun::kMaximumFrames, 0);
    std::optional<uint32_t> sequence = countOf(command, "firstSequence", TapContextRun::kLastSequence, 1);
    const Value* gainValue = command.find("gain");
    const double gain = gainValue && gainValue->number() ? gainValue->doubleValue().value_or(1) : 1;
    if (!channels || !*channels || !frames || !*frames || !cycles || !latency || !sequence || !*sequence)
        return failed("command not valid");

    TapContextRun::Opened opened = TapContextRun::open(tapPort, *context, *channels, *frames, rate);
    if (opened.clientError)
        return answerWith(Dictionary {{"error", *opened.clientError}});
    if (!opened.run)
        return failed(opened.failure);
    TapContextRun& run = *opened.run;

    uint32_t matched = 0;
    int64_t firstMismatch = -1;
    uint32_t number = *sequence;
    uint32_t done = 0;
    // An unanswered cycle ends the run, and `done` then counts just the answered ones. A wrong
    // output doesn't end it: the first such cycle is noted, counted from 0, and the rest still
    // run.
    for (; done < *cycles; ++done) {
        const int64_t sampleTime = kFirstSampleTime + int64_t(done) * *frames;
        writeTestSignal(run, sampleTime);
        if (!run.cycle(number, sampleTime, kCyclePatience))
            break;
        if (outputMatches(run, sampleTime, gain, *latency))
            ++matched;
        else if (firstMismatch < 0)
            firstMismatch = done;
        number = TapContextRun::following(number);
    }
    // Also asked for after a cycle went unanswered, so the reply tells whether the context still
    // responds.
    const bool stopped = run.stop();
    // `number` is already one past the last answered cycle's, so "lastSequence" steps back: 5
    // gives 4, and 1 gives 2147483646 because the numbering wrapped. It is 0 when no cycle was
    // answered, and "firstMismatch" is -1 when none differed.
    return answerWith(Dictionary {
        {"cycles", int64_t(done)},
        {"matched", int64_t(matched)},
        {"firstMismatch", firstMismatch},
        {"lastSequence", int64_t(done ? (number == 1 ? TapContextRun::kLastSequence : number - 1) : 0)},
        {"stopped", stopped},
    });
}

} // namespace

std::optional<Answer> TapDriver::control(const Dictionary& command, Links& links)
{
    const Value* name = command.find("command");
    // Nothing means the command is not this one, as opposed to a failure answer, so the caller can
    // tell the two apart.
    if (!name || !name->string() || *name->string() != "driveTap")
        return std::nullopt;
    const Value* uid = command.find("uid");
    // tapPort() drops dead records first, so a tap whose client has gone is reported as not found.
    // The right stays with Links, and nothing here deallocates it.
    PortName port = uid && uid->string() ? links.tapPort(*uid->string()) : MACH_PORT_NULL;
    if (!isValidName(port))
        return failed("tap not found");
    return drive(port, command);
}

} // namespace orbaudiod
