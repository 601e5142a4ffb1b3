// TNQXMuteGlyphModels: the shared models, made once and never destroyed.
#include "TNQXMuteGlyphModels.h"

// Each model's position in the array equals its level, so a level from 0 to 4 can index it
// directly.
const std::array<std::shared_ptr<const TNQXMuteSpeakerModel>, TNQXMuteSpeakerModel::kLevels>& TNQXMuteSpeakerModel::shared()
{
    // Built on the first call and held by reference to a heap object, so no destructor runs at
    // exit while a view may still read it.
    static const auto& models = *new const std::array<std::shared_ptr<const TNQXMuteSpeakerModel>, kLevels>{
        std::make_shared<const TNQXMuteSpeakerModel>(0), std::make_shared<const TNQXMuteSpeakerModel>(1),
        std::make_shared<const TNQXMuteSpeakerModel>(2), std::make_shared<const TNQXMuteSpeakerModel>(3),
        std::make_shared<const TNQXMuteSpeakerModel>(4)};
    return models;
}

const std::shared_ptr<const TNQXMuteMicModel>& TNQXMuteMicModel::micWithMuted(bool muted, float volume)
{
    (void)volume;
    // Two fixed objects, so equal mute states give the same pointer.
    static const auto& mutedMic = *new const std::shared_ptr<const TNQXMuteMicModel>(std::make_shared<const TNQXMuteMicModel>(true));
    static const auto& liveMic = *new const std::shared_ptr<const TNQXMuteMicModel>(std::make_shared<const TNQXMuteMicModel>(false));
    return muted ? mutedMic : liveMic;
}
