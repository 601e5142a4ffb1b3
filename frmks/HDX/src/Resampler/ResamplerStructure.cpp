// ResamplerStructure: the choice of filter stages for a pair of rates.
#include "ResamplerStructure.h"

#include "ResamplerFilterDesign.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace vles {

namespace {

// Turns a pair of sample rates into an ordered list of filter stages, by looking up a ready-made
// chain or by designing several and keeping the cheapest. chooseStructure drives it: quality 0
// tries the table with the exact ratio, then with one inside the tolerance, and whatever finds no
// row goes to generateStructure. Filter lengths come from kaiser_estimate, and a failed design is
// stored as taps of -1, which structureCost turns into an infinite cost, so it loses every
// comparison. Designed band edges are fractions of half the rate the filter runs at, which is the
// stage's input rate times L.
constexpr QualityParameters quality_parameters_map[] = {
    {0.001, 0.001, 0.85, WindowKaiser, 63},
    {1e-5, 1e-5, 0.925, WindowKaiser, 63},
    {1e-8, 1e-8, 0.98, WindowKaiser, 127},
    {1e-9, 1e-9, 0.99, WindowKaiser, 255},
    {1e-10, 1e-10, 0.995, WindowKaiser, 255},
};

// Kaiser β for 60 dB, the real-time table's design.
constexpr double kTableBeta = 5.65326;
// Bounds the work in integerChains, and so how many chains generateStructure has to design and
// cost.
constexpr size_t kMaxCandidates = 64;
constexpr size_t kMaxChainStages = 30;
// Upper bound on structureSize, in taps summed over the stages. A cheaper candidate at or above it
// is refused, since a long filter can cost little per sample and still need a huge table.
constexpr double kMaxStructureSize = 67108864.0;

// One filter of a table chain. Its edges use the same scale as ruleStage: 0.425 and 0.5 in the 1:2
// row are 0.85 × 1/2 and 1/2.
struct TableStage {
    char kind; // D decimator, I interpolator, P rational polyphase
    int32_t up;
    int32_t down;
    int32_t taps;
    double passband;
    double stopband;
};

// A ready-made chain for one reduced ratio. chainTableRow stops at the first row past its key, so
// a new row must go in its sorted place or it, or its neighbours, will not be found.
struct TableRow {
    int32_t up;
    int32_t down;
    // How many entries of `stages` are filled. The rest are zero and must not be turned into
    // stages.
    int32_t count;
    TableStage stages[3];
};

// Output rate : input rate in lowest terms, sorted by up then down.
constexpr TableRow kChainTable[] = {
    {1, 2, 1, {{'D', 1, 2, 99, 0.425, 0.5}}},
    {1, 3, 1, {{'D', 1, 3, 147, 0.283303, 0.333333}}},
    {1, 4, 1, {{'D', 1, 4, 195, 0.212316, 0.25}}},
    {1, 6, 2, {{'D', 1, 3, 23, 0.141131, 0.495}, {'D', 1, 2, 97, 0.423392, 0.5}}},
    {1, 8, 2, {{'D', 1, 4, 31, 0.105446, 0.37125}, {'D', 1, 2, 95, 0.421784, 0.5}}},
    {1, 12, 2, {{'D', 1, 6, 43, 0.0697724, 0.2475}, {'D', 1, 2, 93, 0.418634, 0.5}}},
    {1, 16, 2, {{'D', 1, 8, 57, 0.0520078, 0.185625}, {'D', 1, 2, 89, 0.416063, 0.5}}},
    {1, 24, 2, {{'D', 1, 12, 85, 0.0343719, 0.12375}, {'D', 1, 2, 85, 0.412463, 0.5}}},
    {1, 32, 2, {{'D', 1, 16, 111, 0.0256347, 0.0928125}, {'D', 1, 2, 83, 0.410155, 0.5}}},
    {1, 48, 2, {{'D', 1, 24, 165, 0.016976, 0.061875}, {'D', 1, 2, 81, 0.407425, 0.5}}},
    {1, 64, 2, {{'D', 1, 32, 219, 0.0126837, 0.0464062}, {'D', 1, 2, 81, 0.405878, 0.5}}},
    {1, 96, 2, {{'D', 1, 32, 171, 0.00842072, 0.0515625}, {'D', 1, 3, 117, 0.269463, 0.333333}}},
    {2, 1, 1, {{'I', 2, 1, 99, 0.425, 0.5}}},
    {2, 3, 1, {{'P', 2, 3, 149, 0.283333, 0.333333}}},
    {3, 1, 1, {{'I', 3, 1, 149, 0.283333, 0.333333}}},
    {3, 2, 1, {{'P', 3, 2, 149, 0.283333, 0.333333}}},
    {3, 4, 1, {{'P', 3, 4, 197, 0.2125, 0.25}}},
    {3, 8, 1, {{'P', 3, 8, 389, 0.10625, 0.125}}},
    {4, 1, 1, {{'I', 4, 1, 197, 0.2125, 0.25}}},
    {4, 3, 1, {{'P', 4, 3, 197, 0.2125, 0.25}}},
    {5, 147, 2, {{'D', 1, 21, 225, 0.027946, 0.0606122}, {'P', 5, 7, 287, 0.117373, 0.142857}}},
    {5, 294, 3, {{'D', 1, 7, 31, 0.0138198, 0.26602}, {'D', 1, 7, 109, 0.0967383, 0.165}, {'P', 5, 6, 235, 0.135434, 0.166667}}},
    {5, 441, 3, {{'D', 1, 21, 101, 0.0091724, 0.0830612}, {'D', 1, 3, 35, 0.19262, 0.424286}, {'P', 5, 7, 269, 0.115572, 0.142857}}},
    {6, 1, 2, {{'I', 2, 1, 99, 0.425, 0.5}, {'I', 3, 1, 23, 0.141667, 0.495}}},
    {8, 1, 2, {{'I', 2, 1, 99, 0.425, 0.5}, {'I', 4, 1, 31, 0.10625, 0.37125}}},
    {8, 3, 1, {{'P', 8, 3, 389, 0.10625, 0.125}}},
    {10, 147, 2, {{'D', 1, 7, 49, 0.0567117, 0.21551}, {'P', 10, 21, 919, 0.0396982, 0.047619}}},
    {10, 441, 2, {{'D', 1, 21, 1739, 0.0185008, 0.0226757}, {'P', 10, 21, 63, 0.0388516, 0.159537}}},
    {12, 1, 2, {{'I', 2, 1, 99, 0.425, 0.5}, {'I', 6, 1, 45, 0.0708333, 0.2475}}},
    {16, 1, 2, {{'I', 2, 1, 99, 0.425, 0.5}, {'I', 8, 1, 57, 0.053125, 0.185625}}},
    {20, 147, 2, {{'D', 1, 7, 221, 0.114917, 0.148163}, {'P', 20, 21, 983, 0.040221, 0.047619}}},
    {20, 441, 3, {{'D', 1, 7, 39, 0.0374776, 0.237959}, {'D', 1, 3, 89, 0.262343, 0.345714}, {'P', 20, 21, 881, 0.0393515, 0.047619}}},
    {24, 1, 2, {{'I', 2, 1, 99, 0.425, 0.5}, {'I', 12, 1, 85, 0.0354167, 0.12375}}},
    {32, 1, 2, {{'I', 2, 1, 99, 0.425, 0.5}, {'I', 16, 1, 113, 0.0265625, 0.0928125}}},
    {40, 147, 2, {{'D', 1, 3, 49, 0.231163, 0.390612}, {'P', 40, 49, 2365, 0.0173373, 0.0204082}}},
    {40, 441, 2, {{'D', 1, 9, 137, 0.0760736, 0.130204}, {'P', 40, 49, 2205, 0.0171166, 0.0204082}}},
    {48, 1, 2, {{'I', 2, 1, 99, 0.425, 0.5}, {'I', 24, 1, 167, 0.0177083, 0.061875}}},
    {64, 1, 2, {{'I', 2, 1, 99, 0.425, 0.5}, {'I', 32, 1, 221, 0.0132812, 0.0464062}}},
    {80, 147, 1, {{'P', 80, 147, 7109, 0.00578231, 0.00680272}}},
    {80, 441, 2, {{'D', 1, 3, 25, 0.15374, 0.480408}, {'P', 80, 147, 7109, 0.00578231, 0.00680272}}},
    {96, 1, 2, {{'I', 2, 1, 99, 0.425, 0.5}, {'I', 48, 1, 331, 0.00885417, 0.0309375}}},
    {147, 5, 2, {{'P', 7, 5, 341, 0.121429, 0.142857}, {'I', 21, 1, 231, 0.0289116, 0.0606122}}},
    {147, 10, 2, {{'P', 21, 10, 1019, 0.0404762, 0.047619}, {'I', 7, 1, 49, 0.0578231, 0.21551}}},
    {147, 20, 2, {{'P', 21, 20, 1019, 0.0404762, 0.047619}, {'I', 7, 1, 225, 0.115646, 0.148163}}},
    {147, 40, 1, {{'P', 147, 40, 7109, 0.00578231, 0.00680272}}},
    {147, 80, 1, {{'P', 147, 80, 7109, 0.00578231, 0.00680272}}},
    {147, 160, 1, {{'P', 147, 160, 7737, 0.0053125, 0.00625}}},
    {147, 320, 1, {{'P', 147, 320, 15471, 0.00265625, 0.003125}}},
    {147, 640, 2, {{'D', 1, 4, 103, 0.194987, 0.267609}, {'P', 147, 160, 7737, 0.0053125, 0.00625}}},
    {147, 1280, 2, {{'D', 1, 8, 199, 0.0967442, 0.133805}, {'P', 147, 160, 7737, 0.0053125, 0.00625}}},
    {147, 2560, 3, {{'D', 1, 8, 53, 0.0476939, 0.190652}, {'D', 1, 2, 51, 0.381551, 0.535219}, {'P', 147, 160, 7737, 0.0053125, 0.00625}}},
    {147, 5120, 3, {{'D', 1, 16, 103, 0.0235161, 0.0953262}, {'D', 1, 2, 49, 0.376257, 0.535219}, {'P', 147, 160, 7737, 0.0053125, 0.00625}}},
    {147, 10240, 3, {{'D', 1, 16, 77, 0.0116417, 0.109538}, {'D', 1, 4, 93, 0.186268, 0.267609}, {'P', 147, 160, 7737, 0.0053125, 0.00625}}},
    {160, 147, 1, {{'P', 160, 147, 7737, 0.0053125, 0.00625}}},
    {160, 441, 1, {{'P', 160, 441, 21321, 0.00192744, 0.00226757}}},
    {294, 5, 2, {{'P', 6, 5, 293, 0.141667, 0.166667}, {'I', 49, 1, 799, 0.0144558, 0.0235714}}},
    {320, 147, 1, {{'P', 320, 147, 15471, 0.00265625, 0.003125}}},
    {320, 441, 1, {{'P', 320, 441, 21321, 0.00192744, 0.00226757}}},
    {441, 5, 2, {{'P', 7, 5, 341, 0.121429, 0.142857}, {'I', 63, 1, 689, 0.00963719, 0.0202041}}},
    {441, 10, 2, {{'P', 21, 10, 1019, 0.0404762, 0.047619}, {'I', 21, 1, 141, 0.0192744, 0.0718367}}},
    {441, 20, 3, {{'P', 21, 20, 1019, 0.0404762, 0.047619}, {'I', 3, 1, 99, 0.269841, 0.345714}, {'I', 7, 1, 39, 0.0385488, 0.237959}}},
    {441, 40, 2, {{'P', 49, 40, 2371, 0.0173469, 0.0204082}, {'I', 9, 1, 139, 0.0770975, 0.130204}}},
    {441, 80, 2, {{'P', 147, 80, 7109, 0.00578231, 0.00680272}, {'I', 3, 1, 25, 0.154195, 0.480408}}},
    {441, 160, 1, {{'P', 441, 160, 21321, 0.00192744, 0.00226757}}},
    {441, 320, 1, {{'P', 441, 320, 21321, 0.00192744, 0.00226757}}},
    {441, 640, 1, {{'P', 441, 640, 30939, 0.00132813, 0.0015625}}},
    {441, 1280, 2, {{'D', 1, 2, 23, 0.292852, 0.648914}, {'P', 441, 640, 30939, 0.00132813, 0.0015625}}},
    {640, 147, 1, {{'P', 640, 147, 30939, 0.00132813, 0.0015625}}},
    {640, 441, 1, {{'P', 640, 441, 30939, 0.00132813, 0.0015625}}},
    {1280, 147, 3, {{'P', 160, 147, 7737, 0.0053125, 0.00625}, {'I', 2, 1, 53, 0.390469, 0.535219}, {'I', 4, 1, 29, 0.0976172, 0.381305}}},
    {1280, 441, 2, {{'P', 640, 441, 30939, 0.00132813, 0.0015625}, {'I', 2, 1, 23, 0.292852, 0.648914}}},
    {2560, 147, 3, {{'P', 160, 147, 7737, 0.0053125, 0.00625}, {'I', 2, 1, 53, 0.390469, 0.535219}, {'I', 8, 1, 55, 0.0488086, 0.190652}}},
    {5120, 147, 3, {{'P', 160, 147, 7737, 0.0053125, 0.00625}, {'I', 2, 1, 53, 0.390469, 0.535219}, {'I', 16, 1, 105, 0.0244043, 0.0953262}}},
    {10240, 147, 3, {{'P', 160, 147, 7737, 0.0053125, 0.00625}, {'I', 2, 1, 53, 0.390469, 0.535219}, {'I', 32, 1, 207, 0.0122021, 0.0476631}}},
};

vlesampler_stage_spec tableStage(const TableStage& stage)
{
    vlesampler_stage_spec spec{};
    // The type numbers agree with ruleStage: 0 decimates, 3 interpolates, 2 does both. A table
    // stage is never the plain filter, type 1.
    spec.type = stage.kind == 'D' ? 0 : stage.kind == 'I' ? 3 : 2;
    spec.L = stage.up;
    spec.M = stage.down;
    spec.taps = stage.taps;
    spec.phase = 0;
    spec.rate_factor = double(stage.up) / double(stage.down);
    // Interpolating by L puts L - 1 zeros between samples, which divides the level by L, so the
    // filter has to multiply it back.
    spec.gain = stage.up;
    spec.cutoff = (stage.passband + stage.stopband) / 2.0;
    spec.window = WindowKaiser;
    spec.beta = kTableBeta;
    spec.passband = stage.passband;
    spec.stopband = stage.stopband;
    return spec;
}

bool isInteger(double rate)
{
    // Below 2^53 a double holds every whole number exactly, so the casts to int64_t that follow
    // this test lose nothing. NaN and infinity fail the first condition.
    return std::isfinite(rate) && std::round(rate) == rate && std::fabs(rate) < 9.0e15;
}

// The stage rule of the integer chains: type by factors, edges from the final
// band (the lower rate's Nyquist) as seen at the rate the stage filters at.
vlesampler_stage_spec ruleStage(const QualityParameters& quality, double passbandFraction, int32_t up, int32_t down,
    double lowerRate, double stageInputRate, bool setsFinalBand)
{
    vlesampler_stage_spec spec{};
    // The 1:1 case has to be tested first, because it also satisfies the tests for a decimator and
    // an interpolator.
    spec.type = up == 1 && down == 1 ? 1 : up == 1 ? 0 : down == 1 ? 3 : 2;
    spec.L = up;
    spec.M = down;
    spec.phase = 0;
    spec.rate_factor = double(up) / double(down);
    spec.gain = up;
    spec.window = quality.window;
    // The final band's edge as a fraction of half the filtering rate. For 48000 to 8000 through
    // {1, 3} and {1, 2} it is 8000 / 48000 = 1/6 in the first stage and 8000 / 16000 = 1/2 in the
    // second.
    const double a = lowerRate / (double(up) * stageInputRate);
    const double widest = double(std::max(up, down));
    spec.passband = a * passbandFraction;
    // The stage that sets the final band must stop at its edge. Another stage need only reject
    // what would fold or image onto that band, so it can stop much later: for {1, 3} with a = 1/6,
    // 0.99 × (2/3 - 1/6) = 0.495 instead of 0.333. The wider transition means fewer taps.
    spec.stopband = setsFinalBand ? 1.0 / widest : 0.99 * (2.0 / widest - a);
    const int32_t length = kaiser_estimate(spec.passband, spec.stopband, quality.passbandRipple,
        quality.stopbandRipple, &spec.beta, &spec.cutoff);
    // An odd length gives a symmetric filter a centre tap. The failure value is kept apart, as -1,
    // for structureCost to find.
    spec.taps = length < 0 ? -1 : (length | 1);
    return spec;
}

// Makes stages of factor pairs in processing order; the final band is set by
// the last stage when decimating, the first when interpolating.
std::vector<vlesampler_stage_spec> completeChain(const QualityParameters& quality, double passbandFraction,
    const std::vector<std::pair<int32_t, int32_t>>& factors, double inputRate, double outputRate)
{
    const bool downsampling = outputRate < inputRate;
    const double lower = std::min(inputRate, outputRate);
    std::vector<vlesampler_stage_spec> stages;
    double rate = inputRate;
    for (size_t i = 0; i < factors.size(); ++i) {
        // The final band is set where the chain runs at its lower rate: at the output end when
        // decimating, at the input end when interpolating.
        const bool final = downsampling ? i + 1 == factors.size() : i == 0;
        stages.push_back(ruleStage(quality, passbandFraction, factors[i].first, factors[i].second, lower, rate, final));
        // Each stage is designed for the rate the previous one delivers, so the factors must be
        // given in processing order.
        rate = rate * factors[i].first / factors[i].second;
    }
    return stages;
}

// Counts down so that the first hit is the largest. A limit below 2 gives 0, as does a prime
// `value` with a limit below itself; 1 is not reported as a divisor.
int32_t largestDivisorUpTo(int32_t value, int32_t limit)
{
    for (int32_t v = limit; v >= 2; --v)
        if (value % v == 0)
            return v;
    return 0;
}

// Candidate chains of integer factors whose product is k, in the order they are tried.
std::vector<std::vector<int32_t>> integerChains(int64_t big, int64_t small)
{
    std::vector<std::vector<int32_t>> chains;
    // Whole part of the ratio. With no whole factor of 2 or more there is nothing to split off,
    // and the caller is left with the single-stage candidate.
    const int64_t q = big / small;
    if (q <= 1)
        return chains;
    // k must divide `big` exactly, so it may be smaller than the ratio: for 147:5, q is 29 and k
    // is 21, which leaves 7:5 for a rational stage. `big` must fit in int32_t, as the caller has
    // checked.
    const auto k = largestDivisorUpTo(static_cast<int32_t>(big), static_cast<int32_t>(std::min<int64_t>(q, big)));
    if (k == 0)
        return chains;
    chains.push_back({k});
    // Splits the last factor again and again, smallest piece first: 48 gives {48}, {2, 24}, {2, 2,
    // 12}, {2, 2, 2, 6} and {2, 2, 2, 2, 3}. A last factor that is prime or at most 3 ends it.
    while (chains.size() < kMaxCandidates && chains.back().size() < kMaxChainStages) {
        const int32_t last = chains.back().back();
        if (last <= 3)
            break;
        const int32_t v = largestDivisorUpTo(last, last / 2);
        if (v == 0)
            break;
        std::vector<int32_t> next = chains.back();
        next.back() = last / v;
        next.push_back(v);
        chains.push_back(std::move(next));
    }
    const size_t split = chains.size();
    // Folds each chain of three or more back into two factors, so {2, 2, 12} also yields {4, 12}.
    // Chains of two are skipped because they would only repeat themselves. `split` keeps the loop
    // off the entries it adds.
    for (size_t i = 1; i < split && chains.size() < kMaxCandidates; ++i) {
        if (chains[i].size() < 3)
            continue;
        const int32_t last = chains[i].back();
        const int32_t rest = std::accumulate(chains[i].begin(), chains[i].end() - 1, 1, std::multiplies<int32_t>());
        chains.push_back({rest, last});
    }
    const size_t forward = chains.size();
    // Tries every multi-stage chain in the opposite order too, since the order changes both the
    // rates and the filter lengths. A palindrome such as {2, 2} comes out twice, which is harmless
    // to the choice because the earlier one wins a tie.
    for (size_t i = 0; i < forward && chains.size() < kMaxCandidates; ++i) {
        if (chains[i].size() < 2)
            continue;
        chains.emplace_back(chains[i].rbegin(), chains[i].rend());
    }
    return chains;
}

// Returns the first choice that divides, which is the smallest as long as the caller lists them in
// ascending order, or 0 when none does.
int32_t smallestDividing(int64_t value, std::initializer_list<int32_t> choices)
{
    for (int32_t choice : choices)
        if (value % choice == 0)
            return choice;
    return 0;
}

// Two stages whose first takes a small factor (and sets the final band) so the
// second's rational filter has room for a wide transition band.
std::optional<std::vector<vlesampler_stage_spec>> smallFactorCandidate(const QualityParameters& quality,
    double passbandFraction, int64_t up, int64_t down)
{
    int64_t up1 = 1;
    int64_t down1 = 1;
    if (up < down) {
        // Takes the largest whole decimation that still leaves the second stage an input of at
        // least twice the output rate. For 10:147 the search starts at 14 and stops at 7, because
        // 147 / 7 = 21 >= 20, leaving 10:21.
        for (int64_t i = down / up; i >= 2; --i) {
            if (down % i == 0 && down / i >= 2 * up) {
                down1 = i;
                break;
            }
        }
        // Below a ratio of 2 no decimation fits, so the first stage interpolates instead: 147:160
        // takes 3. From 2 upwards with no fitting divisor both factors stay 1, and the first stage
        // is a plain 1:1 filter.
        if (down1 == 1 && down / up < 2) {
            up1 = smallestDividing(up, {2, 3, 5, 7, 9});
            if (up1 == 0)
                return std::nullopt;
        }
    } else {
        // The smallest interpolation that brings the first stage's output to twice the final rate.
        // The tests below pick a starting factor near it.
        const double d = 2.0 * double(up) / double(down);
        if (up % 7 == 0 && d > 5)
            up1 = 7;
        else if (up % 5 == 0 && d > 3)
            up1 = 5;
        else if (up % 3 == 0 && d > 2)
            up1 = 3;
        // Multiplies in further factors until the intermediate rate is at least twice the output
        // rate. For 147:80, 3 × 80 = 240 is below 294, so 7 is added and the stages become 21:1
        // and 7:80.
        while (up1 * down < 2 * up) {
            const int32_t factor = smallestDividing(up / up1, {2, 3, 5, 7});
            if (factor == 0)
                return std::nullopt;
            up1 *= factor;
        }
    }
    const int64_t up2 = up / up1;
    const int64_t down2 = down / down1;
    auto make = [&](int64_t l, int64_t m, int32_t type, double passband, double stopband) {
        vlesampler_stage_spec spec{};
        spec.type = type;
        spec.L = static_cast<int32_t>(l);
        spec.M = static_cast<int32_t>(m);
        spec.phase = 0;
        spec.rate_factor = double(l) / double(m);
        spec.gain = double(l);
        spec.window = quality.window;
        spec.passband = passband;
        spec.stopband = stopband;
        const int32_t length = kaiser_estimate(passband, stopband, quality.passbandRipple, quality.stopbandRipple,
            &spec.beta, &spec.cutoff);
        spec.taps = length < 0 ? -1 : (length | 1);
        return spec;
    };
    // The lower rate's band edge at the rate up1 × input, where the first filter runs. That filter
    // alone shapes the final band.
    const double stop1 = double(std::min(up, down)) / double(down * up1);
    const double pass1 = passbandFraction * stop1;
    const int32_t type1 = up1 == down1 ? 1 : up1 == 1 ? 0 : down1 == 1 ? 3 : 2;
    std::vector<vlesampler_stage_spec> stages;
    stages.push_back(make(up1, down1, type1, pass1, stop1));
    // Restates the passband at the second filter's rate. Images of the band lie around the stage's
    // input rate, which is 2 in units of half that rate, so the stopband may wait until 2 minus
    // the passband, less 1%.
    stages.push_back(make(up2, down2, 2, pass1 * double(down1) / double(up2),
        0.99 * (2.0 - pass1 * double(down1)) / double(up2)));
    return stages;
}

} // namespace

// The quality is the row number in the map. chooseStructure refuses values above 4 beforehand, so
// clamping matters only to other callers.
const QualityParameters& quality_parameters(uint32_t quality)
{
    return quality_parameters_map[std::min<uint32_t>(quality, 4)];
}

std::optional<std::vector<vlesampler_stage_spec>> chainTableRow(int64_t up, int64_t down)
{
    for (const TableRow& row : kChainTable) {
        // Past the place where the key would stand, so it is absent: 1:5 stops at the 1:6 row. The
        // pair must be in lowest terms, because 2:4 does not match 1:2. There is no 1:1 row.
        if (row.up > up || (row.up == up && row.down > down))
            break;
        if (row.up != up || row.down != down)
            continue;
        std::vector<vlesampler_stage_spec> stages;
        for (int32_t i = 0; i < row.count; ++i)
            stages.push_back(tableStage(row.stages[i]));
        return stages;
    }
    return std::nullopt;
}

// Type 4 is the arbitrary-ratio stage, also used by generateStructure's sinc candidate. It starts
// at ratio 1 and so leaves the rates of the stages after it unchanged.
vlesampler_stage_spec driftStage()
{
    vlesampler_stage_spec spec{};
    spec.type = 4;
    spec.L = 1;
    spec.M = 1;
    spec.taps = 15;
    spec.phase = 0;
    spec.rate_factor = 1.0;
    spec.gain = 1.0;
    spec.cutoff = 1.0;
    spec.window = WindowKaiser;
    spec.beta = 5.0;
    spec.passband = 1.0;
    spec.stopband = 1.0;
    return spec;
}

double structureCost(const std::vector<vlesampler_stage_spec>& stages)
{
    double cost = 0.0;
    // Input samples reaching the current stage per input sample of the whole chain. The 1:6 row
    // costs 23 / 3 + (97 / 2) × (1 / 3), about 23.8.
    double rate = 1.0;
    for (const vlesampler_stage_spec& stage : stages) {
        double stageCost;
        // The sinc stage is tested first because its work follows its output rate and its L and M
        // do not enter the cost.
        if (stage.type == 4)
            stageCost = 50.0 * stage.taps * stage.rate_factor;
        else if (stage.taps <= 0 || stage.M <= 0)
            stageCost = std::numeric_limits<double>::infinity();
        else
            stageCost = double(stage.taps) / double(stage.type == 1 || stage.type == 3 ? 1 : stage.M);
        cost += stageCost * rate;
        rate *= stage.rate_factor;
    }
    return cost;
}

double structureSize(const std::vector<vlesampler_stage_spec>& stages)
{
    double size = 0.0;
    for (const vlesampler_stage_spec& stage : stages)
        size += stage.type == 4 ? 3.0 * stage.taps : double(stage.taps);
    return size;
}

std::optional<std::vector<vlesampler_stage_spec>> generateStructure(uint32_t quality, double inputRate, double outputRate)
{
    // Written as a negation so that NaN is refused along with zero and negative rates.
    if (!(inputRate > 0.0) || !(outputRate > 0.0))
        return std::nullopt;
    // Equal rates give an empty chain, which is a success and must not be confused with nullopt.
    if (inputRate == outputRate)
        return std::vector<vlesampler_stage_spec>();
    const QualityParameters& parameters = quality_parameters(quality);
    const double r = std::min(inputRate, outputRate) / std::max(inputRate, outputRate);
    double fraction = parameters.passbandFraction;
    // Narrows the passband a little for reductions of three or more. At 1:6 and quality 0 the
    // factor is about 0.9962, turning 0.85 into 0.84678; a sixth of that is the 0.141131 in the
    // table.
    if (outputRate / inputRate <= 1.0 / 3.0)
        fraction *= 1.000161 - 0.0581066 * std::exp(-16.14003 * outputRate / inputRate);
    const bool upsampling = outputRate > inputRate;

    // The sinc candidate: the arbitrary-ratio stage and a band-limiting filter at the higher rate.
    vlesampler_stage_spec filter{};
    filter.type = 1;
    filter.L = filter.M = 1;
    filter.phase = 0;
    filter.rate_factor = 1.0;
    filter.gain = 1.0;
    filter.window = parameters.window;
    filter.passband = fraction * r;
    filter.stopband = r;
    const int32_t length = kaiser_estimate(filter.passband, filter.stopband, parameters.passbandRipple,
        parameters.stopbandRipple, &filter.beta, &filter.cutoff);
    filter.taps = length < 0 ? -1 : (length | 1);
    vlesampler_stage_spec sinc = filter;
    sinc.type = 4;
    // The rates may be fractional or very large, so these are truncated and capped to fit int32_t.
    // The exact ratio is carried by rate_factor.
    sinc.L = static_cast<int32_t>(std::min(outputRate, 2147483647.0));
    sinc.M = static_cast<int32_t>(std::min(inputRate, 2147483647.0));
    sinc.taps = parameters.sincTaps;
    sinc.rate_factor = outputRate / inputRate;
    sinc.gain = 1.0;
    sinc.cutoff = 1.0;
    // The filter belongs at the higher rate, so it follows the sinc stage when upsampling and
    // precedes it when downsampling. This pair works for any ratio and is the one to beat.
    std::vector<vlesampler_stage_spec> best =
        upsampling ? std::vector<vlesampler_stage_spec>{sinc, filter} : std::vector<vlesampler_stage_spec>{filter, sinc};
    double bestCost = filter.taps > 0 ? structureCost(best) : std::numeric_limits<double>::infinity();

    auto consider = [&](std::vector<vlesampler_stage_spec> candidate) {
        const double cost = structureCost(candidate);
        // Strictly lower, so the earlier structure stays on a tie, and an infinite cost can never
        // win.
        if (cost < bestCost && structureSize(candidate) < kMaxStructureSize) {
            best = std::move(candidate);
            bestCost = cost;
        }
    };

    // The factor chains need a whole-number ratio. With a fractional rate the sinc pair is the
    // sole candidate.
    if (isInteger(inputRate) && isInteger(outputRate)) {
        const auto in = static_cast<int64_t>(inputRate);
        const auto out = static_cast<int64_t>(outputRate);
        const int64_t divisor = std::gcd(in, out);
        const int64_t up = out / divisor;
        const int64_t down = in / divisor;
        // The stage factors are int32_t, so larger terms are left to the sinc pair.
        if (up <= INT32_MAX && down <= INT32_MAX) {
            const int64_t big = std::max(up, down);
            const int64_t small = std::min(up, down);
            // Integer-chain candidates: the lowest cost among them (earliest on a tie)
            // competes with the sinc candidate.
            std::vector<std::vector<vlesampler_stage_spec>> candidates;
            candidates.push_back(completeChain(parameters, fraction,
                {{static_cast<int32_t>(up), static_cast<int32_t>(down)}}, inputRate, outputRate));
            for (const std::vector<int32_t>& chain : integerChains(big, small)) {
                int64_t product = 1;
                for (int32_t factor : chain)
                    product *= factor;
                // What the integer chain does not cover. It is 1 only when `small` is 1, so
                // dropping the rational stage then loses no factor.
                const int64_t rest = big / product;
                std::vector<std::pair<int32_t, int32_t>> factors;
                // The rational stage goes at the low-rate end, first here and last when
                // downsampling. 147:5 becomes 7:5 followed by an interpolation by 21.
                if (upsampling && rest != 1)
                    factors.emplace_back(static_cast<int32_t>(rest), static_cast<int32_t>(down));
                for (int32_t factor : chain)
                    factors.emplace_back(upsampling ? factor : 1, upsampling ? 1 : factor);
                if (!upsampling && rest != 1)
                    factors.emplace_back(static_cast<int32_t>(up), static_cast<int32_t>(rest));
                candidates.push_back(completeChain(parameters, fraction, factors, inputRate, outputRate));
            }
            // If every design failed, candidate 0 is passed on with its infinite cost and
            // `consider` rejects it.
            size_t winner = 0;
            double winnerCost = std::numeric_limits<double>::infinity();
            for (size_t i = 0; i < candidates.size(); ++i) {
                const double cost = structureCost(candidates[i]);
                if (cost < winnerCost) {
                    winner = i;
                    winnerCost = cost;
                }
            }
            consider(std::move(candidates[winner]));
            // With either term at 1 the integer chains cover the ratio, so the extra candidate is
            // built for truly rational ratios.
            if (up != down && up != 1 && down != 1)
                if (auto candidate = smallFactorCandidate(parameters, fraction, up, down))
                    consider(std::move(*candidate));
        }
    }
    // Still infinite when neither the sinc pair nor any other candidate could be designed.
    if (!std::isfinite(bestCost))
        return std::nullopt;
    return best;
}

namespace {

// The convergents of in/out, turned over, until one is within `tolerance` of out/in.
std::optional<std::pair<int64_t, int64_t>> approximateRatio(double ratio, double tolerance)
{
    const double x = 1.0 / ratio;
    // Usual continued-fraction start: h1/k1 is the newest convergent and h0/k0 the one before.
    // With ratio 48000 / 44100 they lead through 1:1 and 12:11 to 37:34, which is returned for a
    // tolerance of 0.001.
    int64_t h0 = 0, h1 = 1, k0 = 1, k1 = 0;
    double rest = x;
    for (int step = 0; step < 64; ++step) {
        const double term = std::floor(rest);
        // Keeps the cast defined and, with the check on h and k, the products below within
        // int64_t.
        if (term > 2147483647.0)
            return std::nullopt;
        const auto a = static_cast<int64_t>(term);
        const int64_t h = a * h1 + h0;
        const int64_t k = a * k1 + k0;
        if (h > 2147483647 || k > 2147483647)
            return std::nullopt;
        h0 = h1;
        h1 = h;
        k0 = k1;
        k1 = k;
        // h/k approximates in/out, so k/h approximates out/in.
        if (h > 0 && std::fabs(double(k) / double(h) - ratio) < tolerance)
            return std::pair<int64_t, int64_t>(k, h);
        const double fraction = rest - term;
        // The expansion ended exactly, so no closer fraction follows, and the division below would
        // be by zero.
        if (fraction <= 0.0)
            return std::nullopt;
        rest = 1.0 / fraction;
    }
    return std::nullopt;
}

} // namespace

std::optional<ResamplerStructure> chooseStructure(uint32_t flags, bool drift, double inputRate, double outputRate,
    double tolerance)
{
    const uint32_t quality = flags & VLESAMPLER_QUALITY_MASK;
    if (quality > 4)
        return std::nullopt;
    // Both rates must be finite and positive here; vlesampler_create checks that first.
    const double exactRatio = outputRate / inputRate;
    std::optional<std::pair<int64_t, int64_t>> approximation;
    if (tolerance > 0.0)
        approximation = approximateRatio(exactRatio, tolerance);

    ResamplerStructure structure;
    bool found = false;
    if (quality == 0 && isInteger(inputRate) && isInteger(outputRate)) {
        const auto in = static_cast<int64_t>(inputRate);
        const auto out = static_cast<int64_t>(outputRate);
        const int64_t divisor = std::gcd(in, out);
        if (auto row = chainTableRow(out / divisor, in / divisor)) {
            structure.stages = std::move(*row);
            // Reports the ratio the stages really produce. With an approximate row it differs from
            // the requested one by less than the tolerance.
            structure.ratio = exactRatio;
            found = true;
        } else if (approximation && approximation->first != approximation->second) {
            if (auto near = chainTableRow(approximation->first, approximation->second)) {
                structure.stages = std::move(*near);
                structure.ratio = double(approximation->first) / double(approximation->second);
                found = true;
            }
        }
    }
    if (!found) {
        if (flags & VLESAMPLER_TABLE_ONLY)
            return std::nullopt;
        // Equal rates without drift skip this and keep no stages and a ratio of 1. With drift the
        // generator returns an empty chain, and the drift stage becomes the whole structure.
        if (drift || inputRate != outputRate) {
            auto exact = generateStructure(quality, inputRate, outputRate);
            structure.ratio = exactRatio;
            if (approximation && double(approximation->first) / double(approximation->second) != exactRatio) {
                // The reduced terms serve as rates, since the designed edges and costs depend only
                // on their quotient. A 1:1 approximation yields an empty chain of cost 0, which
                // beats any real conversion.
                auto near = generateStructure(quality, double(approximation->second), double(approximation->first));
                if (near && (!exact || structureCost(*exact) > structureCost(*near))) {
                    exact = std::move(near);
                    structure.ratio = double(approximation->first) / double(approximation->second);
                }
            }
            if (!exact)
                return std::nullopt;
            structure.stages = std::move(*exact);
        }
    }
    // Added after the choice, so it does not affect which chain wins. At the front it works at the
    // input rate.
    if (drift)
        structure.stages.insert(structure.stages.begin(), driftStage());
    return structure;
}

} // namespace vles
