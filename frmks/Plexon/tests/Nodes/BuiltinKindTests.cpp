/*
 * Exercises the volume, filter, compressor and equalizer nodes through both of their sides: the
 * model object, with its titles, styles and key paths, and the graph object it holds. Values go in
 * through setters, key paths, parameters or key presses and are read back on one side or the
 * other, so a broken link between the two shows up here. makeNode builds a fresh node from a
 * kind's uid, so no test leans on another's node. The keyboard test also reads a shared
 * announcement recorder, which has to be cleared before the presses it counts.
 */
#include <cstring>

#include "NodesTestSupport.h"
#include "PX10BandEqualizerNode.h"
#include "PXCutoffFilterNodes.h"
#include "PXParametricEqualizerNode.h"
#include "PXSimpleCompressorNode.h"
#include "PXVolumeNode.h"
#include "AXAnnounce.h"
#include "QXFormatter.h"

using Value = platform::foundation::Value;

TEST_F(NodesTest, VolumeMutesOnlyWhenLoweredToSilence)
{
    // Muting depends on the direction of the change as well as the level. The first 0.005 lowers
    // the gain and mutes; the same 0.005 again lowers nothing, so the mute is lifted at an
    // unchanged level; 0.001 is lower still and mutes once more.
    auto node = makeNode<PXVolumeNode>("com.velmora.Volume");
    node->setGain(0.005f);
    EXPECT_TRUE(node->volume()->muted());
    node->setGain(0.005f);
    EXPECT_FALSE(node->volume()->muted());
    node->setGain(0.001f);
    EXPECT_TRUE(node->volume()->muted());
    EXPECT_EQ(node->presetTitle(), "Muted 0%");
    node->setGain(0.4f);
    EXPECT_FALSE(node->volume()->muted());
}

TEST_F(NodesTest, SmartOverdriveKeepsTheTotalGain)
{
    struct Case {
        float gain;
        float overdrive;
        float expectedGain;
    };
    // The gain is divided by the overdrive so that their product stays put: 0.3 at overdrive 2
    // becomes 0.15, and 0.15 × 2 is 0.3 again. An overdrive of 0.5 counts as 1, so the gain of 0.5
    // is left as it was.
    for (const Case c : {Case{1, 2, 0.5f}, Case{0.3f, 2, 0.15f}, Case{0.5f, 0.5f, 0.5f}}) {
        SCOPED_TRACE(c.gain);
        auto node = makeNode<PXVolumeNode>("com.velmora.Volume");
        node->setGain(c.gain);
        node->setSmartOverdrive(c.overdrive);
        EXPECT_FLOAT_EQ(node->gain(), c.expectedGain);
        EXPECT_FLOAT_EQ(node->totalGain(), c.gain);
        // The key carries the overdrive as a whole number, clamped to at least 1 as the node does
        // it: the 0.5 case reads "overdrive_x_1".
        EXPECT_EQ(node->valueAtKeyPath("overdrive_x_" + std::to_string(static_cast<int>(std::max(1.0f, c.overdrive)))), Value(1));
    }
    auto node = makeNode<PXVolumeNode>("com.velmora.Volume");
    // Writing true to one of these keys picks that overdrive, and the keys for other factors then
    // read 0. A key without a number has no value at all, which is different from reading 0.
    EXPECT_TRUE(node->setValueAtKeyPath(Value(true), "overdrive_x_3"));
    EXPECT_EQ(node->smartOverdrive(), 3);
    EXPECT_EQ(node->valueAtKeyPath("overdrive_x_2"), Value(0));
    EXPECT_FALSE(node->valueAtKeyPath("overdrive_x_"));
}

TEST_F(NodesTest, VolumeStylesAndTitlesFollowTheTotalGain)
{
    struct Case {
        float gain;
        float overdrive;
        std::string style;
        std::string title;
    };
    // The style and the percentage come from gain times overdrive: 0.505 × 2 is 1.01, hence
    // "overdrive" and "Overdriven 101%". A total of exactly 1 still belongs to style "3".
    const Case cases[] = {
        {0, 1, "0", "0%"},
        {0.3f, 1, "1", "30%"},
        {0.5f, 1, "2", "50%"},
        {0.9f, 1, "3", "90%"},
        {1, 1, "3", "100%"},
        {0.505f, 2, "overdrive", "Overdriven 101%"},
        {0.75f, 2, "overdrive", "Overdriven 150%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto node = makeNode<PXVolumeNode>("com.velmora.Volume");
        // Both are set on the graph side rather than through setSmartOverdrive, so the gain is not
        // divided and stays as the table gives it.
        node->volume()->setOverdrive(c.overdrive);
        node->volume()->setGain(c.gain);
        EXPECT_EQ(node->volumeStyles().front(), c.style);
        EXPECT_EQ(node->presetTitle(), c.title);
    }
}

TEST_F(NodesTest, FilterStepsChangeAtOneKilohertz)
{
    auto low = makeNode<PXLowPassFilterNode>("com.velmora.LowPassFilter");
    auto high = makeNode<PXHiPassFilterNode>("com.velmora.HighPassFilter");
    struct Case {
        float cutoff;
        float lowStep;
        float highStep;
    };
    // The boundary itself falls on the coarse side for both filters. At 1000 the low pass has
    // already gone from 10 to 100, while the high pass keeps 100 and drops to 10 only above it, at
    // 1001.
    for (const Case c : {Case{999, 10, 100}, Case{1000, 100, 100}, Case{1001, 100, 10}}) {
        SCOPED_TRACE(c.cutoff);
        low->lowPass()->setCutoffFrequency(c.cutoff);
        high->hiPass()->setCutoffFrequency(c.cutoff);
        EXPECT_EQ(low->stepSize(), c.lowStep);
        EXPECT_EQ(high->stepSize(), c.highStep);
    }
}

TEST_F(NodesTest, CompressorModesAreFoundWithinTheirTolerance)
{
    auto node = makeNode<PXSimpleCompressorNode>("com.velmora.Compressor");
    for (const auto& mode : PXSimpleCompressorNode::modePresets()) {
        SCOPED_TRACE(mode.name);
        node->setMode(mode.name);
        // The name is found again by comparing the compressor's settings with the presets, so two
        // presets closer together than the tolerance would fail here.
        EXPECT_EQ(node->mode(), mode.name);
    }
    node->setMode("Movie");
    // One setting moved away from the preset is enough to lose the name; mode then answers "Off"
    // although the compressor is still set up.
    node->compressor()->setPush(0.71f);
    EXPECT_EQ(node->mode(), "Off");
    // An unknown name does not keep the previous settings: the push goes from 0.71 to 0.
    node->setMode("Loudest");
    EXPECT_EQ(node->compressor()->push(), 0);
    EXPECT_EQ(PXSimpleCompressorNode::modeMenuItems(), (std::vector<std::string>{"Off", "Music", "Movie", "Voice", "Radio"}));
    // The tolerance is absolute: a difference of 0.000001 lies within 0.00001, one of 0.01 does
    // not.
    EXPECT_TRUE(areAlmostEqual(0.7, 0.700001, 0.00001f));
    EXPECT_FALSE(areAlmostEqual(0.7, 0.71, 0.00001f));
}

TEST_F(NodesTest, ParametricEqualizerAddsUpToTenBandsAndNeverHasNone)
{
    auto eq = makeNode<PXParametricEqualizerNode>("com.velmora.ParametricEQ");
    auto second = eq->addBand();
    ASSERT_TRUE(second);
    // A new band is placed 0.05 further along the logarithmic scale from 250 Hz, not a fixed
    // number of hertz away, and it becomes the selected one.
    EXPECT_NEAR(second->frequency(), logFreqFromValue(valueFromLogFreq(250) + 0.05f), 1e-3);
    EXPECT_EQ(eq->selectedBand(), second);
    while (eq->bandModels().size() < 10)
        ASSERT_TRUE(eq->addBand());
    // At ten bands addBand answers null and the add button's value turns false, while the graph's
    // own list stays at ten.
    EXPECT_FALSE(eq->addBand());
    EXPECT_FALSE(eq->addBtnValue());
    EXPECT_EQ(eq->paramEQ()->bands().size(), 10u);
    EXPECT_EQ(eq->axDescription(), "Equalizer has 10 bands");
    while (eq->bandModels().size() > 1)
        eq->deleteBand(eq->bandModels().back());
    auto last = eq->bandModels().front();
    // Deleting the only band puts a different band object in its place, so code that uses front()
    // finds one after any deletion. The replacement must also reach the graph, as the last check
    // of this test confirms.
    eq->deleteBand(last);
    ASSERT_EQ(eq->bandModels().size(), 1u);
    EXPECT_NE(eq->bandModels().front(), last);
    EXPECT_EQ(eq->axDescription(), "Equalizer has 1 band");
    EXPECT_EQ(eq->paramEQ()->bands().front(), eq->bandModels().front()->graphBand());
}

TEST_F(NodesTest, ParametricBandsAreParametersInFrequencyOrderAndComeBackStored)
{
    auto eq = makeNode<PXParametricEqualizerNode>("com.velmora.ParametricEQ");
    // At 3000 Hz the first band lies above the one added next, so index 1 is the added band
    // although it came second. Indices start at 1; 0 and one past the count answer null.
    eq->bandModels().front()->setFrequency(3000);
    auto added = eq->addBand();
    ASSERT_EQ(eq->bandForIndex(1), added);
    EXPECT_FALSE(eq->bandForIndex(0));
    EXPECT_FALSE(eq->bandForIndex(3));
    auto gain = eq->parameterForIdentifier("band2Gain");
    ASSERT_TRUE(gain);
    EXPECT_EQ(gain->keyPath(), "band2.gain");
    EXPECT_EQ(gain->name(), "Band 2 Gain");
    EXPECT_TRUE(eq->setParameterValue(4, "band2Gain"));
    EXPECT_EQ(eq->bandForIndex(2)->gain(), 4);
    // Identifiers exist for the bands present and no further: with two bands, writing to band 3 is
    // refused rather than creating it.
    EXPECT_FALSE(eq->setParameterValue(4, "band3Gain"));

    auto restored = PXNode::initWithArchive(eq->archive());
    ASSERT_TRUE(restored.ok()) << restored.error().message;
    auto copy = std::dynamic_pointer_cast<PXParametricEqualizerNode>(*restored);
    ASSERT_EQ(copy->bandModels().size(), 2u);
    EXPECT_EQ(copy->bandForIndex(2)->gain(), 4);
    EXPECT_EQ(copy->paramEQ()->bands().size(), 2u);
    // Equal counts are not enough after a restore: the second model must hold the very graph band
    // at the same place, or edits to the copy would go to the wrong band.
    EXPECT_EQ(copy->paramEQ()->bands()[1], copy->bandModels()[1]->graphBand());
}

TEST_F(NodesTest, TenBandKeysAddressOnlyItsTenBands)
{
    auto eq = makeNode<PX10BandEqualizerNode>("com.velmora.Equalizer10");
    struct Case {
        const char* key;
        bool addressed;
    };
    // Band numbers start at 0 here, unlike the parametric equalizer's. The bare "band9" is
    // accepted without its suffix, while 10, a negative number, a number too big for a 32-bit int
    // and a missing number address nothing, for writing as for reading.
    const Case cases[] = {
        {"band0Gain", true}, {"band3Gain", true}, {"band9", true}, {"band10Gain", false}, {"band-1Gain", false},
        {"band99999999999Gain", false}, {"bandGain", false}, {"band", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(eq->setValueAtKeyPath(Value(2.5), c.key), c.addressed);
        EXPECT_EQ(eq->valueAtKeyPath(c.key).has_value(), c.addressed);
    }
    EXPECT_EQ(eq->eq()->gainForBand(3), 2.5f);
    // "preamp" and "preampGain" reach the same value, so what is written under one is read under
    // the other.
    EXPECT_TRUE(eq->setValueAtKeyPath(Value(-3), "preamp"));
    EXPECT_EQ(eq->valueAtKeyPath("preampGain"), Value(-3.0f));
    const auto bytes = eq->sparklineData();
    ASSERT_EQ(bytes.size(), 40u);
    float third;
    // The data is ten floats of 4 bytes, 40 in all, so band 3 begins at byte 3 × 4 = 12. memcpy
    // reads it without asking for the bytes to be aligned as a float.
    std::memcpy(&third, bytes.data() + 12, sizeof third);
    EXPECT_EQ(third, 2.5f);
    const auto markup = eq->presetIconMarkup();
    ASSERT_TRUE(markup);
    EXPECT_TRUE(markup->starts_with("<sparkline:{\"+\":\"PresetSparkCell\",\"qxDefaultValue\":\""));
    EXPECT_TRUE(eq->setParameterValue(6, "band5Gain"));
    EXPECT_EQ(eq->eq()->gainForBand(5), 6.0f);
}

TEST_F(NodesTest, VolumeAccessibilityTextsFollowGainAndOverdrive)
{
    auto node = makeNode<PXVolumeNode>("com.velmora.Volume");
    node->volume()->setOverdrive(2);
    node->volume()->setGain(0.75f);
    // 0.75 × 2 gives 150%, and the top of the range in the help text is 100% times the overdrive.
    EXPECT_EQ(node->axValue(), "150%");
    EXPECT_EQ(node->axHelp(), "Volume range from 0% to 200%, range changes with overdrive setting");
    node->volume()->setMuted(true);
    // Muting adds a second style after the level's own, so the front style still tells the level.
    EXPECT_EQ(node->volumeStyles(), (std::vector<std::string>{"overdrive", "muted"}));
}

TEST_F(NodesTest, ParametricEqualizerButtonsAndCurveFollowItsBands)
{
    auto eq = makeNode<PXParametricEqualizerNode>("com.velmora.ParametricEQ");
    eq->bandModels().front()->setGain(12);
    eq->bandModels().front()->setQ(0.4f);
    auto curve = eq->magnitudeShapeValue();
    ASSERT_TRUE(curve);
    ASSERT_EQ(curve->points.size(), 1152u);
    // The log frequency is a fraction of the curve's width, so times 1152 it gives the index of
    // the point nearest 250 Hz, where the band still sits because no frequency was set.
    const size_t at250 = static_cast<size_t>(std::lround(PXParametricBand::logFrequencyFromValue(250) * 1152));
    EXPECT_NEAR(curve->points[at250].y, 20, 1.5);
    eq->setAddBtnValue();
    ASSERT_EQ(eq->bandModels().size(), 2u);
    auto added = eq->selectedBand();
    eq->deleteSelectedBand();
    ASSERT_EQ(eq->bandModels().size(), 1u);
    EXPECT_NE(eq->bandModels().front(), added);
    // With one band left a further deletion cannot empty the list, and the delete button's value
    // is false.
    eq->deleteSelectedBand();
    EXPECT_EQ(eq->bandModels().size(), 1u);
    EXPECT_FALSE(eq->deleteBtnValue());
}

TEST_F(NodesTest, TheParametricEqualizerIsPlayedFromTheKeyboard)
{
    using platform::appkit::Event;
    using platform::appkit::EventType;
    const auto key = [](const char* characters, uint16_t keyCode, platform::appkit::EventModifierFlags flags = 0) {
        return Event::keyEvent(EventType::KeyDown, {}, flags, 0, 0, characters, characters, false, keyCode);
    };
    auto node = makeNode<PXParametricEqualizerNode>("com.velmora.ParametricEQ");
    ASSERT_TRUE(node);
    node->addBand();
    node->addBand();
    node->setSelectedBand(nullptr);  // adding selected the new band
    // Adding and selecting bands may announce things too; the count of nine below starts from
    // here.
    AXAnnouncementRecorder::clear();

    // With no band selected the arrows change nothing but still answer.
    EXPECT_TRUE(node->handleKeyDown(key("", 126)));
    EXPECT_TRUE(node->handleKeyDown(key("", 126, platform::appkit::kEventModifierFlagOption)));
    EXPECT_TRUE(node->handleKeyDown(key("0", 29)));
    // Command with a digit and a letter without a meaning are not taken, so they can go on to
    // other handlers. Neither adds an announcement.
    EXPECT_FALSE(node->handleKeyDown(key("2", 19, platform::appkit::kEventModifierFlagCommand)));
    EXPECT_FALSE(node->handleKeyDown(key("x", 7)));
    EXPECT_EQ(node->selectedBand(), nullptr);

    ASSERT_TRUE(node->handleKeyDown(key("2", 19)));
    ASSERT_EQ(node->selectedBand(), node->bandForIndex(2));
    // Taken before the arrow keys, since they change the gain, frequency and Q that follow.
    const std::string described = node->selectedBand()->bandDescription();
    const float frequency = node->selectedBand()->frequency();
    const float logQ = node->selectedBand()->logQ();
    struct Case {
        uint16_t keyCode;
        bool option;
    };
    // Two steps up and one down leave the gain one step of 0.375 above zero. 124 moves the
    // frequency by 0.0125 on the log scale, and 126 with Option moves the log Q by 0.025 instead
    // of the gain.
    for (const Case& row : {Case{126, false}, Case{126, false}, Case{125, false}, Case{124, false}, Case{126, true}}) {
        SCOPED_TRACE(row.keyCode);
        EXPECT_TRUE(node->handleKeyDown(key("", row.keyCode, row.option ? platform::appkit::kEventModifierFlagOption : 0)));
    }
    EXPECT_FLOAT_EQ(node->selectedBand()->gain(), 0.375f);
    EXPECT_NEAR(node->selectedBand()->logFrequency(), PXParametricBand::logFrequencyFromValue(frequency) + 0.0125f, 1e-5);
    EXPECT_NEAR(node->selectedBand()->logQ(), logQ + 0.025f, 1e-5);

    std::vector<std::string> texts;
    for (const auto& announcement : AXAnnouncementRecorder::announcements())
        texts.push_back(announcement.text);
    // Three answers without a selection, one for selecting band 2 and five for the rows above. The
    // gains spoken are 0.375, 0.75 and 0.375 rounded to one decimal, with a space where a minus
    // sign would stand.
    ASSERT_EQ(texts.size(), 9u);
    EXPECT_EQ(texts[0], " 0.0dB");
    EXPECT_EQ(texts[1], " 0.0 Q factor");
    EXPECT_EQ(texts[2], "Equalizer has 3 bands");
    EXPECT_EQ(texts[3], "Selected band, " + described);
    EXPECT_EQ(texts[4], " 0.4dB");
    EXPECT_EQ(texts[5], " 0.8dB");
    EXPECT_EQ(texts[6], " 0.4dB");
    EXPECT_EQ(texts[7], QXHertzFormatter().stringForDouble(node->selectedBand()->frequency()));
    EXPECT_NE(texts[8].find(" Q factor"), std::string::npos);
}
