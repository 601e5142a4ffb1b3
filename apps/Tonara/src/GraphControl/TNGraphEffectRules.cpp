// TNGraphEffectRules: the editor, keep-alive and processing tests of an effect.
#include "TNGraphEffectRules.h"

#include <string>

#include "TNAudioUnitPolicy.h"
#include "TNEffectModel.h"

bool showsEditor(TNEffectModel& effect)
{
    return effect.rowFace().popoverPresented();
}

bool isKeepAliveUnit(const TNEffectModel& effect)
{
    // An effect lacking either has no unit to keep alive, and the descriptor is dereferenced
    // below.
    if (!effect.node() || !effect.descriptor())
        return false;
    const std::string uid = effect.descriptor()->uid();
    // With position 0, rfind can match only at the very start, so both tests are prefix tests.
    return TNAudioUnitPolicy::keepAlive().count(uid) != 0 || uid.rfind("augn", 0) == 0
        || uid.rfind("aumu", 0) == 0;
}

bool effectProcesses(const TNEffectModel& effect)
{
    return effect.node() && effect.processing();
}
