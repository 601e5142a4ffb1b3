/*
 * Keeps one process-wide, mutex-guarded map from meter address to frame rate; an entry exists only
 * while its rate is above 0, so lookups test presence alone.
 */
#include "TNMeterController.h"

#include "HDXDevice.h"

TNMeterController& TNMeterController::shared()
{
    // Never deleted, so calls made while static objects are destroyed at exit still find it.
    static auto* controller = new TNMeterController;
    return *controller;
}

std::string TNMeterController::meterAddress(const std::string& sourceUID)
{
    return sourceUID;
}

std::string TNMeterController::meterAddress(const std::string& sourceUID, const HDXDevice& device)
{
    // A device without a UID gives "<uid>:", which still differs from the source's bare address.
    return sourceUID + ":" + device.deviceUID().value_or(std::string());
}

void TNMeterController::setShownMeter(const std::string& address, double frameRate)
{
    std::lock_guard lock(m_mutex);
    if (frameRate > 0)
        m_frameRates[address] = frameRate;
    else
        m_frameRates.erase(address);
}

bool TNMeterController::hasShownMeter(const std::string& sourceUID, const std::shared_ptr<HDXDevice>& device) const
{
    std::lock_guard lock(m_mutex);
    if (m_frameRates.count(meterAddress(sourceUID)))
        return true;
    return device && m_frameRates.count(meterAddress(sourceUID, *device));
}

void TNMeterController::removeAllMeters()
{
    std::lock_guard lock(m_mutex);
    m_frameRates.clear();
}
