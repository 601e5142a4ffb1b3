// VoiceOverEnvironment: the one set of what the layers above install.
#include "VoiceOverEnvironment.h"

VoiceOverEnvironment& VoiceOverEnvironment::shared()
{
    static auto& environment = *new VoiceOverEnvironment;
    return environment;
}
