// TNQXSourceRowTexts: the row's spoken texts.
#include "TNQXSourceRowTexts.h"

#include "TNModelSource+RowVisibility.h"
#include "TNModelSource+RowVolume.h"
#include "TNModelSource.h"
#include "TNQXReorderable.h"
#include "TNVolumeRoundingForPercentageReadout.h"

namespace TNQXSourceRowTexts {

std::string positionSentence(int64_t position, int64_t count)
{
    return "Position " + std::to_string(position) + " of " + std::to_string(count)
        + ". To move, press Option-Up Arrow or Option-Down Arrow.";
}

std::string rowValueText(const TNModelSource& source)
{
    if (!volumeVisible(source))
        return "";
    if (muted(source))
        return "Muted";
    return TNVolumeRoundingForPercentageReadout(volume(source)) + "%";
}

std::string positionHelp(const TNQXReorderable& model, const std::string& fallback)
{
    const std::optional<TNQXReorderPosition> place = model.reorderPosition();
    // A place of a list of one, or a place before the first, says nothing a person could act on.
    if (!place || place->count < 2 || place->index < 1)
        return fallback;
    return positionSentence(place->index, place->count);
}

std::string rowPositionHelp(const TNModelSource& source)
{
    return positionHelp(source, "");
}

std::string favoriteHelp(const TNModelSource& source)
{
    return std::string("VO—Space Bar to ") + (source.faved() ? "unfavorite" : "favorite");
}

} // namespace TNQXSourceRowTexts
