// TNMeterController: the level meters the interface shows, by meter address, as graph control keeps them.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

class HDXDevice;

// A meter address names a source, or a source on one device ("<uid>:<device UID>").
// Any thread.
class TNMeterController {
public:
    static TNMeterController& shared();

    static std::string meterAddress(const std::string& sourceUID);
    static std::string meterAddress(const std::string& sourceUID, const HDXDevice& device);

    // A frame rate of 0 or less takes the meter away.
    void setShownMeter(const std::string& address, double frameRate);
    // Whether a meter with a frame rate above 0 is shown at the source's address or at its address for `device`.
    bool hasShownMeter(const std::string& sourceUID, const std::shared_ptr<HDXDevice>& device) const;
    void removeAllMeters();

private:
    mutable std::mutex m_mutex;
    std::map<std::string, double> m_frameRates;  // Guarded by m_mutex.
};
