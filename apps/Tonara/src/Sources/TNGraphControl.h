// What the sources ask of graph control until it lands: whether a source's graph would change its audio on a device.
#pragma once

#include <memory>

class HDXDevice;

// A source's graph changes its audio only through effects that process; the
// device plays no part until graph control decides otherwise.
inline bool graphModifiesAudioOn(const std::shared_ptr<HDXDevice>&, bool hasProcessingEffects)
{
    return hasProcessingEffects;
}
