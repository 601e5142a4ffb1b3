#include "TNAudioMeterProtocol.h"

#include "TNAudioMeter.h"

namespace {

// The engine's meter reads the daemon meter's shared levels, any thread; it has no decay of its own.
class EngineMeter final : public TNAudioMeterProtocol {
public:
    explicit EngineMeter(std::shared_ptr<TNAudioMeter> meter) : m_meter(std::move(meter)) { }

    bool active() const override { return m_meter->active(); }
    float clipStereoMax() override { return m_meter->clipStereoMax(); }
    float peakStereoMax() override { return m_meter->peakStereoMax(); }
    float rmsStereoMax() override { return m_meter->rmsStereoMax(); }

private:
    const void* meterIdentity() const override { return m_meter.get(); }

    const std::shared_ptr<TNAudioMeter> m_meter;
};

} // namespace

std::shared_ptr<TNAudioMeterProtocol> TNAudioMeterProtocolFor(std::shared_ptr<TNAudioMeter> meter)
{
    if (!meter)
        return nullptr;
    return std::make_shared<EngineMeter>(std::move(meter));
}
