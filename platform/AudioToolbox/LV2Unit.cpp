// LV2Unit: instances of LV2 plug-ins.
#include "platform/AudioToolbox/LV2World.h"

namespace platform::audiotoolbox {

void attachLV2Factory(ComponentRecord& record, const std::shared_ptr<LV2World>& world)
{
    (void)world;
    record.factory = nullptr;
}

} // namespace platform::audiotoolbox
