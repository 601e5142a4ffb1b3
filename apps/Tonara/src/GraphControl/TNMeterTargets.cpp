/*
 * Builds the addresses under which a source's levels can be shown, and passes on the request to
 * let those levels decay. A TNMeterTargets is made from a source and a device; TNMeterFadeLevels
 * then hands it to the installed receiver or, without one, to the shared meter controller. The
 * receiver is the only state kept here.
 */
#include "TNMeterTargets.h"

#include <memory>
#include <mutex>

#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice.h"
#include "TNGraphIdentifiers.h"
#include "TNMeterController.h"
#include "TNModelSource.h"

namespace {

std::mutex s_fadeMutex;
std::shared_ptr<const std::function<void(const TNMeterTargets&)>> s_fadeReceiver;  // Guarded by s_fadeMutex.

} // namespace

TNMeterAddress TNMeterAddress::forSource(const TNModelSource& source)
{
    return {"TNSource:" + graphIdentifierNamePiece(source.name()) + "::" + source.uid(), "levelMeter"};
}

TNMeterAddress TNMeterAddress::levelMeter(const TNModelSource& source, const HDXDevice& device)
{
    return {graphUIDFor(device, source), nodeIDWithDevice(source, device, "levelMeter", "")};
}

TNMeterAddress TNMeterAddress::sourceActiveMeter(const TNModelSource& source, const HDXDevice& device)
{
    return {graphUIDFor(device, source), nodeIDWithDevice(source, device, "sourceActiveMeter", "")};
}

TNMeterTargets::TNMeterTargets(const TNModelSource& source, const std::shared_ptr<HDXDevice>& device)
    : graph(TNMeterAddress::levelMeter(source, *device))
{
    candidates.push_back(TNMeterAddress::forSource(source));
    candidates.push_back(graph);
    std::shared_ptr<HDXDevice> selected = source.deviceSelection() ? source.deviceSelection()->selectedDevice() : nullptr;
    // With no selected or resolved device, the third candidate repeats `graph`, so the list can
    // hold the same address twice.
    selected = selected ? resolved(selected) : nullptr;
    // A source without a selection is heard on the device itself.
    candidates.push_back(TNMeterAddress::levelMeter(source, selected ? *selected : *device));
}

void TNMeterFadeLevels(const TNMeterTargets& targets)
{
    // The receiver is called after the lock is released, so it may itself call
    // TNMeterSetFadeReceiver; this copy keeps it alive if it is replaced meanwhile.
    std::shared_ptr<const std::function<void(const TNMeterTargets&)>> receiver;
    {
        std::lock_guard lock(s_fadeMutex);
        receiver = s_fadeReceiver;
    }
    // An empty function counts as no receiver, so installing one gives the fades back to the
    // controller.
    if (receiver && *receiver)
        (*receiver)(targets);
    else
        TNMeterController::shared().fadeLevels(targets);
}

void TNMeterSetFadeReceiver(std::function<void(const TNMeterTargets&)> receiver)
{
    auto held = std::make_shared<const std::function<void(const TNMeterTargets&)>>(std::move(receiver));
    std::lock_guard lock(s_fadeMutex);
    s_fadeReceiver = std::move(held);
}
