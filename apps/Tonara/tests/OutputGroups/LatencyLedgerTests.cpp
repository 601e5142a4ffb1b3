// LatencyLedgerTests: the local route's latency as one table of rate, buffer, route and drafting against the
// measured estimates and the itemised terms; no local output counts nothing.
#include "TNOutputRouteLatencyLedger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Route = TNOutputGroupLocalRoute;
using Term = TNOutputRouteLatencyLedger::Term;

// The system output fields keep their defaults here. The first look at terms() in each row relies
// on that, as it expects no system output term.
TNOutputRouteLatencyLedger ledgerOf(double rate, uint32_t frames, Route route, bool drafts)
{
    TNOutputRouteLatencyLedger ledger;
    ledger.sampleRate = rate;
    ledger.frameCount = frames;
    ledger.includesLocalOutput = true;
    ledger.localRoute = route;
    ledger.draftsWorkgroup = drafts;
    return ledger;
}

TEST(LatencyLedger, EstimatesAndTermsFollowRateBufferRouteAndDrafting)
{
    struct Row {
        const char* name;
        double rate;
        uint32_t frames;
        Route route;
        bool drafts;
        // Drafting is already taken off: at 44100 Hz and 128 frames, 0.0755 - (0.00206 + 128 /
        // 44100) gives 0.0705375.
        double estimate;
        // The seconds saved, as a positive number; 0 also means that terms() must not list a
        // drafting term.
        double drafting;
        double fixedRoute; // The first term.
    };
    // The buffer counts twice in the estimate. The last row without its drafting is 0.0676350 +
    // 0.00206 = 0.0696950, which is the first row's 0.0755 less 2 * 128 / 44100.
    const Row rows[] = {
        {"the measured point", 44100, 128, Route::virtualDevice, false, 0.0755, 0, 0.040968},
        {"drafting saves the base and the last slice", 44100, 128, Route::virtualDevice, true, 0.0705375056689342,
            0.00206 + 128.0 / 44100, 0.040968},
        {"a buffer of four slices drafts its last", 48000, 512, Route::virtualDevice, true, 0.0846968843537415,
            0.002014 + 128.0 / 48000, 0.038022},
        {"direct fan-out", 48000, 512, Route::direct, false, 0.0663565510204082, 0, 0.015001},
        {"direct fan-out never drafts", 48000, 512, Route::direct, true, 0.0663565510204082, 0, 0.015001},
        {"slices of 256 frames up to 96 kHz", 96000, 256, Route::virtualDevice, true, 0.0593465510204082,
            0.002031 + 256.0 / 96000, 0.026379},
        {"slices of 512 frames above", 192000, 1024, Route::virtualDevice, true, 0.0600432176870748,
            0.002001 + 512.0 / 192000, 0.020522},
        {"an unlisted rate takes the nearest row", 32000, 128, Route::virtualDevice, false, 0.0853775510204082, 0,
            0.040968},
        {"no frames drafts the base alone", 44100, 0, Route::virtualDevice, true, 0.0676350113378685, 0.00206,
            0.040968},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TNOutputRouteLatencyLedger ledger = ledgerOf(row.rate, row.frames, row.route, row.drafts);
        EXPECT_NEAR(ledger.estimatedLatency(), row.estimate, 1e-12);
        EXPECT_NEAR(ledger.workgroupDraftingLatency(), row.drafting, 1e-12);

        // These terms need not add up to the estimate: in the first row they come to about 0.0497
        // against 0.0755. The graph buffers stay listed at 0 frames, with a duration of 0.
        std::vector<Term> expected{
            {"output-group fixed route", row.fixedRoute},
            {"output-group graph buffers", row.frames / row.rate * 2},
            {"output-group capture buffer", 128 / row.rate},
        };
        // The saving is listed as a negative duration, and left out when there is none, as for the
        // direct route with drafts set.
        if (row.drafting > 0)
            expected.push_back({"workgroup drafting", -row.drafting});
        const std::vector<Term> terms = ledger.terms();
        // A differing count ends the test here, so the loop below cannot index past the end of
        // expected.
        ASSERT_EQ(terms.size(), expected.size());
        for (size_t i = 0; i < terms.size(); ++i) {
            EXPECT_EQ(terms[i].name, expected[i].name);
            EXPECT_NEAR(terms[i].duration, expected[i].duration, 1e-12) << terms[i].name;
        }

        // The same ledger is asked again after its fields change, so its answers must follow the
        // current fields. The extra term comes last, behind the drafting one.
        ledger.viaSystemOutput = true;
        ledger.systemOutputEffectsLatency = 0.25;
        EXPECT_NEAR(ledger.estimatedLatency(), row.estimate, 1e-12) << "the system output plays no part in the estimate";
        ASSERT_EQ(ledger.terms().size(), expected.size() + 1);
        EXPECT_EQ(ledger.terms().back(), (Term{"system output effects", 0.25}));
    }
}

TEST(LatencyLedger, NoLocalOutputGivesNoEstimateAndNoTerms)
{
    // Drafting and the system output are both switched on, so an empty result can come only from
    // includesLocalOutput being false.
    TNOutputRouteLatencyLedger ledger = ledgerOf(48000, 512, Route::virtualDevice, true);
    ledger.includesLocalOutput = false;
    ledger.viaSystemOutput = true;
    ledger.systemOutputEffectsLatency = 0.25;
    EXPECT_EQ(ledger.estimatedLatency(), 0);
    EXPECT_TRUE(ledger.terms().empty());
    EXPECT_EQ(ledger.termsLatency(), 0);
}

TEST(LatencyLedger, ARateHalfWayBetweenRowsTakesTheLowerOne)
{
    // 46050 lies 1950 from both 44100 and 48000, and the tie goes to the 44100 value; one hertz
    // more is nearer to 48000.
    EXPECT_EQ(TNOutputRouteLatencyLedger::fixedLatency(46050).virtualDevice, 0.040968);
    EXPECT_EQ(TNOutputRouteLatencyLedger::fixedLatency(46051).virtualDevice, 0.038022);
    // A rate far beyond those in the table above still gets a fixed latency.
    EXPECT_EQ(TNOutputRouteLatencyLedger::fixedLatency(1e6).direct, 0.009273);
}

} // namespace
