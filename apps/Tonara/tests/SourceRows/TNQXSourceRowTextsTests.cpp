// TNQXSourceRowTextsTests: what VoiceOver reads of a source row: the value (empty when excluded, "Muted" whatever the
// volume, else the percentage with its sign right after the number), the place sentence with its move hint (only in
// a list of two or more, for the places read from the row's source), the slider's value and the star's help by state.
#include "TNQXSourceRowTexts.h"

#include <gtest/gtest.h>

#include "SourceList.h"
#include "SourceRowsTesting.h"
#include "TNAppModelSource.h"
#include "TNQXReorderable.h"
#include "TNQXSourceRowControls.h"
#include "VolumeController.h"

using namespace TNQXSourceRowTexts;

namespace {

// Its controller reads what the test sets: the volume, the range's top and the mute.
void drive(TNModelSource& source, double volume, double rangeMax, bool muted)
{
    const std::shared_ptr<VolumeController> controller = source.volumeController();
    controller->getVolume = [volume] { return volume; };
    controller->rangeMax = [rangeMax] { return rangeMax; };
    controller->getMute = [muted] { return muted; };
}

struct Placed : TNQXReorderable {
    std::optional<TNQXReorderPosition> place;
    std::optional<TNQXReorderPosition> reorderPosition() const override { return place; }
    std::string reorderName() const override { return "placed"; }
};

class RowTexts : public ::testing::Test {
protected:
    ~RowTexts() override { SourceList::main()->removeAllSubModels(); }
    std::shared_ptr<TNAppModelSource> shownApplication(const std::string& name)
    {
        auto source = TNAppModelSource::create();
        source->setName(name);
        source->setFaved(true);  // A favourite has a row whether it plays or not.
        SourceList::main()->addSubModel(source);
        return source;
    }
};

} // namespace

TEST_F(RowTexts, TheRowsValueIsItsVolumeUnlessMutedOrExcluded)
{
    struct Row {
        const char* what;
        double volume;
        double rangeMax;
        bool muted;
        bool excluded;
        const char* value;
        const char* slider;
    };
    const Row rows[] = {
        {"half volume", 0.5, 1, false, false, "50%", "50%"},
        {"in the boost range", 1.5, 2, false, false, "150%", "150%"},
        {"an eighth, half away from zero", 0.125, 1, false, false, "13%", "13%"},
        {"muted at full volume", 1, 1, true, false, "Muted", "100%"},
        {"muted at nothing", 0, 1, true, false, "Muted", "0%"},
        {"excluded", 0.5, 1, false, true, "", "50%"},
        {"excluded and muted", 0.5, 1, true, true, "", "50%"},
    };
    auto music = TNAppModelSource::create();
    music->setName("Music");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        drive(*music, row.volume, row.rangeMax, row.muted);
        music->setIsExcluded(row.excluded);
        EXPECT_EQ(rowValueText(*music), row.value);
        EXPECT_EQ(TNQXSourceRowControls::sliderValueText(*music), row.slider);
    }
}

TEST_F(RowTexts, APlaceIsSpokenOnlyInAListOfTwoOrMore)
{
    EXPECT_EQ(positionSentence(2, 3), "Position 2 of 3. To move, press Option-Up Arrow or Option-Down Arrow.");
    struct Row {
        const char* what;
        std::optional<TNQXReorderPosition> place;
        const char* help;
    };
    const Row rows[] = {
        {"the second of three", TNQXReorderPosition{2, 3}, "Position 2 of 3. To move, press Option-Up Arrow or Option-Down Arrow."},
        {"no place", std::nullopt, "fallback"},
        {"alone", TNQXReorderPosition{1, 1}, "fallback"},
        {"a place before the first", TNQXReorderPosition{0, 3}, "fallback"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Placed placed;
        placed.place = row.place;
        EXPECT_EQ(positionHelp(placed, "fallback"), row.help);
    }
}

TEST_F(RowTexts, TheRowsHelpReadsItsPlaceAmongTheRowsItCanMoveAmong)
{
    auto music = shownApplication("Music");
    EXPECT_EQ(rowPositionHelp(*music), "") << "alone in its list";
    auto radio = shownApplication("Radio");
    auto podcasts = shownApplication("Podcasts");
    EXPECT_EQ(rowPositionHelp(*radio), positionSentence(2, 3));
    EXPECT_EQ(rowPositionHelp(*podcasts), positionSentence(3, 3));
    auto alone = TNAppModelSource::create();
    EXPECT_EQ(rowPositionHelp(*alone), "") << "in no list";
}

TEST_F(RowTexts, TheStarsHelpSaysWhatSpaceDoes)
{
    auto music = TNAppModelSource::create();
    EXPECT_EQ(favoriteHelp(*music), "VO—Space Bar to favorite");
    music->setFaved(true);
    EXPECT_EQ(favoriteHelp(*music), "VO—Space Bar to unfavorite");
}
