// DeviceLevelMeters: where the Audio Devices window's level meter gets the meter of one device and hands it back;
// and meters whose levels a tool or a test feeds.
#pragma once

// Main thread. Until something else is installed, the engine's meter
// manager makes an exclusive, enforced meter on the one device and graph
// control is asked to bring its meters up to date after each make and
// each hand-back.
//
//     auto fed = FedDeviceLevelMeters::install();
//     ...   // the view makes its meter
//     fed->meterFor(mic->reference().string())->level = 0.5f;

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "TNAudioMeterProtocol.h"

class HDXDevice;

struct DeviceLevelMeters {
    std::function<std::shared_ptr<TNAudioMeterProtocol>(const std::shared_ptr<HDXDevice>& device)> make;
    std::function<void(const std::shared_ptr<TNAudioMeterProtocol>& meter)> handBack;

    // The engine's, unless others were installed.
    static const DeviceLevelMeters& installed();
    // Meters without both members put the engine's back.
    static void install(DeviceLevelMeters meters);
    static DeviceLevelMeters engine();
};

// Meters by device reference whose activity and level their holder sets; installed, they stand in for the engine's.
class FedDeviceLevelMeters : public std::enable_shared_from_this<FedDeviceLevelMeters> {
public:
    class Meter final : public TNAudioMeterProtocol {
    public:
        explicit Meter(std::string reference) : deviceReference(std::move(reference)) { }
        bool active() const override { return isActive; }
        float clipStereoMax() override { return 0; }
        float peakStereoMax() override { return level; }
        float rmsStereoMax() override { return level; }

        const std::string deviceReference;
        bool isActive = true;
        float level = 0;

    private:
        const void* meterIdentity() const override { return this; }
    };

    // Installed until the result goes; the engine's meters come back then.
    static std::shared_ptr<FedDeviceLevelMeters> install();
    ~FedDeviceLevelMeters();

    // The meter not yet handed back on the device of `reference`, or none.
    std::shared_ptr<Meter> meterFor(const std::string& reference) const;
    int madeCount() const { return m_made; }
    int handedBackCount() const { return m_handedBack; }

private:
    std::map<std::string, std::shared_ptr<Meter>> m_meters;
    int m_made = 0;
    int m_handedBack = 0;
};
