// What the sources ask of graph control, which lies above them: whether a source's graph changes its audio on
// a device.
#pragma once

#include <memory>

class HDXDevice;
class TNModelSource;

// Graph control installs its answer when it starts; until then a source's
// graph changes its audio only through effects that process. Any thread.
using TNGraphModifiesAudioHook = bool (*)(
    const TNModelSource& source, const std::shared_ptr<HDXDevice>& device, bool hasProcessingEffects);
void setGraphModifiesAudioOnHook(TNGraphModifiesAudioHook hook);
bool graphModifiesAudioOn(
    const TNModelSource& source, const std::shared_ptr<HDXDevice>& device, bool hasProcessingEffects);
