// VLAUWeakProxy: the module's link hooks beside the proxy.
#include "VLAUWeakProxy.h"

void VLAUForceLinkModuleClasses()
{
}

extern "C" [[gnu::weak]] void* KSAudiodConnectionForServiceLabel(const char*)
{
    return nullptr;
}
