// SampleBuffer: checks an audio buffer's parts against each other before it exists.
#include "platform/Media/SampleBuffer.h"

#include "platform/Media/MediaErrors.h"
#include "platform/Media/testing/BufferFaults.h"

#include <cmath>

namespace platform::media {

// Builds an audio buffer only from parts that agree, so code holding one from createAudio can
// index its frames without checking sizes again. createAudio refuses at the first failed check and
// makes nothing; the constructor only stores what it is given. Afterwards the output presentation
// time alone can change, through setOutputPresentationTime, which applies the same number check as
// creation.
Result<std::shared_ptr<SampleBuffer>> SampleBuffer::createAudio(std::shared_ptr<const BlockBuffer> data,
    std::shared_ptr<const AudioFormatDescription> format, int64_t frameCount, const Time& presentationTime)
{
    if (testing::takeBufferFault(testing::BufferStep::CreateAudioSampleBuffer))
        return mediaError(kMediaErrorInvalidParameter, "failure injected");
    if (!data)
        return mediaError(kMediaErrorNotReady, "an audio buffer needs its data");
    if (!format)
        return mediaError(kMediaErrorInvalidParameter, "an audio buffer needs its format");
    if (frameCount <= 0)
        return mediaError(kMediaErrorInvalidParameter, "an audio buffer needs frames");
    if (!presentationTime.isNumeric())
        return mediaError(kMediaErrorInvalidParameter, "an audio buffer's presentation time must be a number");
    // The division comes first so that the product below cannot overflow for a huge frame count.
    // The equality then refuses leftovers: 84 bytes at 8 per frame pass the division for 10
    // frames, but 84 is not 80.
    if (uint64_t(frameCount) > data->dataLength() / format->bytesPerFrame()
        || data->dataLength() != uint64_t(frameCount) * format->bytesPerFrame())
        return mediaError(kMediaErrorInvalidParameter, "the data does not hold exactly the frames of the format");
    return std::make_shared<SampleBuffer>(std::move(data), std::move(format), frameCount, presentationTime);
}

SampleBuffer::SampleBuffer(std::shared_ptr<const BlockBuffer> data, std::shared_ptr<const AudioFormatDescription> format,
    int64_t frameCount, const Time& presentationTime)
    : m_data(std::move(data))
    , m_format(std::move(format))
    , m_frameCount(frameCount)
    , m_presentationTime(presentationTime)
    , m_outputPresentationTime(presentationTime)
{
}

Time SampleBuffer::duration() const
{
    // Time scales are whole numbers, so 1024 frames at 44100 Hz last exactly 1024/44100 s.
    return Time::make(m_frameCount, int32_t(std::lround(m_format->sampleRate())));
}

Result<void> SampleBuffer::setOutputPresentationTime(const Time& time)
{
    if (!time.isNumeric())
        return mediaError(kMediaErrorInvalidParameter, "an output presentation time must be a number");
    m_outputPresentationTime = time;
    return {};
}

} // namespace platform::media
