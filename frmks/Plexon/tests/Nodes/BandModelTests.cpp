/*
 * Checks the numbers behind a parametric band: how values map to the 0 to 1 scale, what its
 * setters accept, how selection and property lists treat it, and the curve drawn from several
 * bands. Bands belong to an equaliser node and share its one selection.
 * PXParametricBandPathGenerator turns a list of bands into 1152 magnitudes in dB, and magnitudes
 * into points of a 576 by 290 plot. The same bands also set up the node's audio graph, so one test
 * runs sine tones through that graph and compares the level change with the curve.
 */
#include <cmath>
#include <numbers>

#include "outside/Wireloom/testing/WLTestSignals.h"
#include "NodesTestSupport.h"
#include "PXParametricBandPathGenerator.h"
#include "PXParametricEqualizerNode.h"

using platform::foundation::Dictionary;
using Value = platform::foundation::Value;

TEST_F(NodesTest, FrequencyAndQMappingsSpanTheirRanges)
{
    struct Case {
        const char* name;
        double got;
        double expected;
        double tolerance;
    };
    // Frequency runs logarithmically over three decades, 20 × 1000^v Hz, so 0.5 gives 20 × √1000,
    // about 632.5 Hz, not the arithmetic middle.
    const Case cases[] = {
        {"20 Hz is 0", PXParametricBand::logFrequencyFromValue(20), 0, 1e-5},
        {"20 kHz is 1", PXParametricBand::logFrequencyFromValue(20000), 1, 1e-5},
        {"the middle", PXParametricBand::valueFromLogFrequency(0.5f), 632.5, 0.1},
        {"Q at 0", PXParametricBand::qFromLog(0), 0.4, 1e-5},
        {"Q at 1", PXParametricBand::qFromLog(1), 15, 1e-3},
        {"Q back", PXParametricBand::logFromQ(PXParametricBand::qFromLog(0.3f)), 0.3, 1e-5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.got, c.expected, c.tolerance);
    }
}

TEST_F(NodesTest, BandSettersClampAndIgnoreWhatTheTypeTakesNot)
{
    auto eq = makeNode<PXParametricEqualizerNode>("com.velmora.ParametricEQ");
    auto band = eq->bandModels().front();
    EXPECT_EQ(band->frequency(), 250);
    band->setLogQ(-1);
    EXPECT_NEAR(band->Q(), 0.4, 1e-5);
    band->setLogQ(2);
    EXPECT_NEAR(band->Q(), 15, 1e-3);
    band->setGain(30);
    EXPECT_EQ(band->gain(), 12);
    band->setBandType(2);
    // Type 2 takes no gain: gain() reads 0 and the setGain(5) that follows does nothing, while the
    // graph's band keeps the 12 that 30 was clamped to.
    EXPECT_EQ(band->gain(), 0);
    band->setGain(5);
    EXPECT_EQ(band->graphBand()->gain(), 12);
    EXPECT_TRUE(band->disallowsGainAdjustment());
    EXPECT_EQ(PXParametricBand::iconNameForType(4), "library.effect.generic");
    band->setIsEnabled(false);
    EXPECT_TRUE(band->bandDescription().starts_with("Disabled, "));
}

// A band's button shows and makes the equaliser's one selection, and wears
// its state as styles; turning a button off must not drop the selection.
TEST_F(NodesTest, ABandsButtonSelectsItAloneAndShowsItsState)
{
    auto eq = makeNode<PXParametricEqualizerNode>("com.velmora.ParametricEQ");
    auto first = eq->bandModels().front();
    auto second = eq->addBand();
    ASSERT_TRUE(second);
    eq->setSelectedBand(nullptr);

    struct Case {
        const char* name;
        bool selectFirst;
        bool enabled;
        std::vector<std::string> styles;
    };
    const Case cases[] = {
        {"neither", false, true, {}},
        {"selected", true, true, {"on"}},
        {"disabled", false, false, {"disabled"}},
        {"selected and disabled", true, false, {"on", "disabled"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        eq->setSelectedBand(row.selectFirst ? first : nullptr);
        first->setIsEnabled(row.enabled);
        EXPECT_EQ(first->bandBtnValue(), row.selectFirst);
        EXPECT_EQ(first->bandBtnStyles(), row.styles);
        EXPECT_FALSE(second->bandBtnValue());
    }
    first->setIsEnabled(true);

    second->setBandBtnValue(true);
    EXPECT_EQ(eq->selectedBand(), second);
    EXPECT_FALSE(first->bandBtnValue()) << "the only selection";
    second->setBandBtnValue(false);
    EXPECT_EQ(eq->selectedBand(), second) << "turning the button off leaves the selection";
    first->setBandBtnValue(false);
    EXPECT_EQ(eq->selectedBand(), second);
    first->setBandBtnValue(true);
    EXPECT_EQ(eq->selectedBand(), first);
}

TEST_F(NodesTest, ABandComesBackFromItsPropertyList)
{
    auto eq = makeNode<PXParametricEqualizerNode>("com.velmora.ParametricEQ");
    auto band = eq->bandModels().front();
    // The type is set before the gain, since a type without gain would ignore −4. The frequency
    // and the enabled state differ from a new band's 250 Hz and enabled, so a load that did
    // nothing would show.
    band->setBandType(6);
    band->setFrequency(120);
    band->setGain(-4);
    band->setIsEnabled(false);
    auto copy = std::make_shared<PXParametricBand>(eq.get());
    copy->vlUpdateFromPlist(band->vlSaveToPlist());
    EXPECT_EQ(copy->vlSaveToPlist(), band->vlSaveToPlist());
    struct Case {
        const char* name;
        Value plist;
        bool enabled;
        float frequency;
    };
    // Bad input falls back to the defaults, 250 Hz and enabled: −5 isn't clamped to 20, and the
    // text "0" isn't read as a number. A number counts by its whole part, so 0.5 turns the band
    // off and 2 leaves it on.
    const Case cases[] = {
        {"no isEnabled", Dictionary{}, true, 250},
        {"isEnabled 0.5", Dictionary{{"isEnabled", 0.5}}, false, 250},
        {"isEnabled 2", Dictionary{{"isEnabled", 2}}, true, 250},
        {"isEnabled a text", Dictionary{{"isEnabled", "0"}}, true, 250},
        {"graph settings of the wrong kind", Dictionary{{"graphSettings", "x"}}, true, 250},
        {"graph settings out of range", Dictionary{{"graphSettings", Dictionary{{"frequency", -5}}}}, true, 250},
        {"graph settings", Dictionary{{"graphSettings", Dictionary{{"frequency", 800}}}}, true, 800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = std::make_shared<PXParametricBand>(eq.get());
        fresh->vlUpdateFromPlist(c.plist);
        EXPECT_EQ(fresh->isEnabled(), c.enabled);
        EXPECT_EQ(fresh->frequency(), c.frequency);
    }
}

TEST_F(NodesTest, TheCurveMatchesWhatTheEqualizerIsMeasuredToDo)
{
    auto eq = makeNode<PXParametricEqualizerNode>("com.velmora.ParametricEQ");
    auto first = eq->bandModels().front();
    first->setFrequency(1000), first->setGain(6), first->setQ(1.4f);
    auto second = eq->addBand();
    second->setBandType(7), second->setFrequency(6000), second->setGain(-5), second->setQ(0.7f);
    const auto curve = PXParametricBandPathGenerator().magnitudesFromBands(eq->bandModels());
    ASSERT_TRUE(curve);
    ASSERT_EQ(curve->size(), 1152u);
    // The sound is measured at the curve's rate, so the two agree point for point.
    auto graph = eq->paramEQ();
    for (size_t point : {0u, 300u, 576u, 700u, 850u, 1000u}) {
        const double hertz = PXParametricBandPathGenerator::frequencyOfPoint(point);
        SCOPED_TRACE(hertz);
        graph->prepare(44100);
        const double measured = [&] {
            // Half a second is played and the last 11025 of the 22050 frames are measured, when
            // the filters' start-up has died away.
            const size_t frames = 44100 / 2;
            // process() writes over its buffer, so out starts as a copy of the tone and in keeps
            // the original to compare with.
            std::vector<float> in(frames), out(frames);
            for (size_t i = 0; i < frames; ++i)
                in[i] = out[i] = static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * hertz * double(i) / 44100));
            float* channels[1] = {out.data()};
            graph->process(channels, 1, static_cast<uint32_t>(frames));
            double a = 0, b = 0;
            for (size_t i = frames / 2; i < frames; ++i)
                a += double(in[i]) * in[i], b += double(out[i]) * out[i];
            // This is a ratio of energies, so 10 rather than 20 times the logarithm: doubling the
            // amplitude gives 4, about 6.02 dB.
            return 10 * std::log10(b / a);
        }();
        EXPECT_NEAR(measured, (*curve)[point], point == 0 ? 0.2 : 0.05);
    }
    // 1000 Hz lies at log10(50) / 3, about 0.566, which makes point 652. The margin is wider
    // because the shelf at 6000 Hz also acts a little there.
    EXPECT_NEAR((*curve)[size_t(std::lround(PXParametricBand::logFrequencyFromValue(1000) * 1152))], 6, 0.3);
}

TEST_F(NodesTest, TheCurveStaysInsideThePlot)
{
    PXParametricBandPathGenerator generator;
    EXPECT_FALSE(generator.magnitudesFromBands({}));
    EXPECT_FALSE(generator.pathForMagnitudes({}));
    // A dB is 125 / 12 points around the 0 dB line at 145, so 12 gives 20, while 20 and −20 would
    // land near −63 and 353 and are held to the edges. Four magnitudes over 576 points stand 144
    // apart, which puts the third at 288.
    auto path = generator.pathForMagnitudes({-20, 20, 0, 12});
    ASSERT_TRUE(path);
    ASSERT_EQ(path->points.size(), 4u);
    EXPECT_EQ(path->points[0].y, 290);
    EXPECT_EQ(path->points[1].y, 0);
    EXPECT_EQ(path->points[2].y, 145);
    EXPECT_NEAR(path->points[3].y, 20, 1e-4);
    EXPECT_EQ(path->points[2].x, 288);
    auto eq = makeNode<PXParametricEqualizerNode>("com.velmora.ParametricEQ");
    auto band = eq->bandModels().front();
    band->setGain(12);
    const auto dot = generator.pointPathForBand(*band, true);
    EXPECT_NEAR(dot.center.y, 20, 1e-4);
    EXPECT_EQ(dot.diameter, 19);
    EXPECT_EQ(generator.pointPathForBand(*band, false).diameter, 16);
    EXPECT_EQ(generator.coefficientsForBands({band, nullptr}).size(), 10u);
}
