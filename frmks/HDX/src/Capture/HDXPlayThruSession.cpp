// HDXPlayThruSession: the local session that keeps one device's unclaimed channels audible: a runner with a capture of its own.
#include "HDXPlayThruSession.h"

#include "HDXCapture.h"
#include "HDXCollectionAlgorithms.h"
#include "HDXDevice.h"
#include "HDXDispatchQueue.h"
#include "HDXPlayThruPolicy.h"
#include "HDXSessionRunner.h"

#include "platform/Foundation/Format.h"

#include <algorithm>

// Both signatures are kept so that updateSources can tell a restart from an update in place.
// m_signature is computed from the field because the parameter has been moved from by then; this
// relies on m_unusedChannelNumbers being declared before m_signature in the class.
HDXPlayThruSession::HDXPlayThruSession(std::shared_ptr<HDXDevice> device, const std::vector<HDXSource>& sources,
    std::vector<uint32_t> unusedChannelNumbers)
    : m_device(std::move(device))
    , m_unusedChannelNumbers(std::move(unusedChannelNumbers))
    , m_tapSignature(tapSignatureForSources(sources))
    , m_signature(sessionSignature(sources, m_unusedChannelNumbers))
{
    start(sources);
}

HDXPlayThruSession::~HDXPlayThruSession()
{
    stop();
}

std::string HDXPlayThruSession::tapSignatureForSources(const std::vector<HDXSource>& sources)
{
    // Sorted, so the order of the sources does not matter: "b:0" and "a:1" give "a:1, b:0" either
    // way round. Channels are left out, so a change of channels alone does not look like a change
    // of taps.
    std::vector<std::string> signatures;
    for (const auto& source : sources)
        signatures.push_back(HDXPlayThruTap::tapSignatureForSource(source));
    std::sort(signatures.begin(), signatures.end());
    return hdx::detail::joinStrings(signatures, ", ");
}

std::string HDXPlayThruSession::sessionSignature(const std::vector<HDXSource>& sources, const std::vector<uint32_t>& channels)
{
    // Holds the full source signatures and then the channels, all in the given order, so it is
    // finer than the tap signature. Sources "a" and "b" with channels 3 and 4 give "a, b, 3, 4".
    std::vector<std::string> parts;
    for (const auto& source : sources)
        parts.push_back(source.signature());
    for (uint32_t channel : channels)
        parts.push_back(std::to_string(channel));
    return hdx::detail::joinStrings(parts, ", ");
}

void HDXPlayThruSession::start(const std::vector<HDXSource>& sources)
{
    m_runner = HDXSessionRunner::init();
    // Reads m_unusedChannelNumbers, so callers must set that field first. The block is empty
    // because the session wants only the capture's playback, not its buffers.
    m_capture = HDXCapture::initWithChannelCount(m_device->channelCount(), {HDXPlayThruPlayer(*m_device, m_unusedChannelNumbers)}, sources,
        [](uint64_t, HDXBuffer&) { });
    // The block holds the runner and the capture themselves and not the session, so it can run
    // whatever becomes of the session. The capture is added before the runner starts.
    m_runner->queue()->dispatchAsync([runner = m_runner, capture = m_capture] {
        runner->addCapture(capture);
        runner->start();
    });
}

void HDXPlayThruSession::stop()
{
    // Makes a second stop do nothing, as when the destructor follows invalidate().
    if (!m_runner)
        return;
    m_runner->stop();
    // Waits for the removal, so on a restart the old capture has left its runner before start()
    // makes the new one.
    m_runner->queue()->dispatchSync([runner = m_runner, capture = m_capture] { runner->removeCapture(capture); });
    m_runner = nullptr;
    m_capture = nullptr;
}

void HDXPlayThruSession::updateSources(const std::vector<HDXSource>& sources, std::vector<uint32_t> unusedChannelNumbers)
{
    std::string tapSignature = tapSignatureForSources(sources);
    std::string signature = sessionSignature(sources, unusedChannelNumbers);
    // Differs when a tap appears, goes, or gains or loses its last free channel. The player is
    // built from the field, so the new channels are stored between stop() and start(); they are
    // copied, as the parameter is still needed below.
    if (tapSignature != m_tapSignature) {
        stop();
        m_unusedChannelNumbers = unusedChannelNumbers;
        start(sources);
    } else if (signature != m_signature) {
        // The sources are copied and the player is built here on the calling thread, so the block
        // touches no member of the session when it runs later.
        m_runner->queue()->dispatchAsync([capture = m_capture, sources, player = HDXPlayThruPlayer(*m_device, unusedChannelNumbers)] {
            for (const auto& source : sources)
                capture->updateSource(source);
            capture->updatePlayer(player);
        });
    }
    m_unusedChannelNumbers = std::move(unusedChannelNumbers);
    m_tapSignature = std::move(tapSignature);
    m_signature = std::move(signature);
}

void HDXPlayThruSession::invalidate()
{
    stop();
}

// Empty once the session has been stopped, because stop() drops the capture.
std::string HDXPlayThruSession::captureUID() const
{
    return m_capture ? m_capture->uid() : std::string();
}

std::string HDXPlayThruSession::description() const
{
    std::vector<std::string> channels;
    for (uint32_t channel : m_unusedChannelNumbers)
        channels.push_back(std::to_string(channel));
    return platform::foundation::format("<HDXPlayThruSession: %p, [%@] %@]>", static_cast<const void*>(this), hdx::detail::joinStrings(channels, ","),
        m_device->description());
}
