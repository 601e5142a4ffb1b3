// TNAudioSessionRunner: the buffer player's runner over the device library's session runner.
#include "TNAudioSessionRunner.h"

#include "HDXSessionRunner.h"

std::shared_ptr<TNAudioSessionRunner> TNAudioSessionRunner::create()
{
    return std::make_shared<TNAudioSessionRunner>(HDXSessionRunner::init());
}

std::shared_ptr<HDXDispatchQueue> TNAudioSessionRunner::queue() const
{
    return m_runner->queue();
}

void TNAudioSessionRunner::setFrameCount(uint32_t frameCount)
{
    // Refused only while running, and the player sets it before it ever starts.
    (void)m_runner->setFrameCount(frameCount);
}

void TNAudioSessionRunner::setSampleRate(double sampleRate)
{
    (void)m_runner->setSampleRate(sampleRate);
}

HDXDeviceNodePtr TNAudioSessionRunner::addDevice(const std::shared_ptr<HDXDevice>& device, uint32_t channelCount,
    std::optional<std::vector<HDXChannelMappingPtr>> channelMappings, HDXDeviceNodeIOBlock ioblock)
{
    return m_runner->addDevice(device, channelCount, std::move(channelMappings), std::move(ioblock));
}

void TNAudioSessionRunner::removeDevice(const HDXDeviceNodePtr& node)
{
    m_runner->removeDevice(node);
}

void TNAudioSessionRunner::start()
{
    m_runner->start();
}

void TNAudioSessionRunner::stop()
{
    m_runner->stop();
}
