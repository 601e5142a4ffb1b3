// The wire values: names a registration derives, equality, and what each decode takes and refuses.
#include "NSBundle+VLAU.h"
#include "VLAUAccentColor.h"
#include "VLAUDescriptor.h"
#include "VLAUInstanceConfig.h"
#include "VLAUWireTypes.h"
#include "testing/BuiltInUnitsForTests.h"

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Data.h"
#include "platform/Mach/Mach.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>

using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::xpc::Endpoint;

namespace {

// Most tests here follow one pattern: encode a complete value, change a single field of the
// archive with without() or with(), and decode the result. Because the starting archive is known
// to decode, a refusal can be put down to the one field that was changed.
class WireTypesTest : public ::testing::Test {
protected:
    // The fixed bundle identifier makes derived port names predictable, so tests can compare them
    // with literals such as "com.example.app.farunit.X-1".
    void SetUp() override
    {
        VLAUUseBuiltInUnitsForTests();
        VLAUSetMainBundleIdentifierLookup([] { return std::optional<std::string>("com.example.app"); });
    }
    // The lookup is set through a free function and outlives the fixture object, so it is cleared
    // here to keep one test's identifier from reaching the next.
    void TearDown() override { VLAUSetMainBundleIdentifierLookup(nullptr); }

    // Makes a new port on each call, so two endpoints built in one test have different port names
    // and a decode that mixed them up would show.
    static Endpoint endpoint()
    {
        namespace mach = platform::mach;
        mach::PortName port = mach::MACH_PORT_NULL;
        EXPECT_EQ(mach::allocate(mach::Right::Receive, &port), mach::KERN_SUCCESS);
        // The name is passed twice: first as the name to hold the right, then as the receive right
        // from which the send right is made. Afterwards the one name carries both.
        EXPECT_EQ(mach::insertRight(port, port, mach::MACH_MSG_TYPE_MAKE_SEND), mach::KERN_SUCCESS);
        return Endpoint::adopting(port);
    }

    // Addresses 7 and 9 are used again by the tests that decode this tree. Parameter 7 stands
    // outside any group, while 9 sits in "Shape", has three value strings and lists 7 as
    // dependent, so both the grouped and the ungrouped path are encoded.
    static std::shared_ptr<platform::audiotoolbox::AUParameterTree> tree()
    {
        using platform::audiotoolbox::AUParameterTree;
        auto gain = AUParameterTree::createParameter("gain", "Gain", 7, -96, 24,
            AudioUnitParameterUnit(13), "dB", AudioUnitParameterOptions(0),
            {}, {});
        auto mode = AUParameterTree::createParameter("mode", "Mode", 9, 0, 2,
            AudioUnitParameterUnit(1), "", AudioUnitParameterOptions(0),
            {"Soft", "Hard", "Off"}, {7});
        return AUParameterTree::createTree({gain}, {platform::audiotoolbox::AUParameterGroup {"shape", "Shape", {mode}}});
    }

    // Takes the archive by value, so the caller's copy keeps the field and calls can be nested to
    // drop several. Only the root changes; the endpoint list stays as it was. The root must be a
    // dictionary, since the pointer is dereferenced unchecked.
    static VLAUKeyedArchive without(VLAUKeyedArchive archive, const char* key)
    {
        Dictionary fields = *archive.root.dictionary();
        fields.remove(Value(key));
        archive.root = Value(std::move(fields));
        return archive;
    }

    // Replaces the field if the key is present and adds it otherwise. As in without(), the
    // caller's archive and the endpoint list are untouched.
    static VLAUKeyedArchive with(VLAUKeyedArchive archive, const char* key, Value value)
    {
        Dictionary fields = *archive.root.dictionary();
        fields.set(Value(key), std::move(value));
        archive.root = Value(std::move(fields));
        return archive;
    }

    std::shared_ptr<VLAUDescriptor> gain = VLAUDescriptor::unitWithUid("aufx.TnTs.gain");
    std::shared_ptr<VLAUDescriptor> mono = VLAUDescriptor::unitWithUid("aufx.TnTs.mono");
};

TEST_F(WireTypesTest, ARegistrationDerivesItsPortNamesFromTheBundleAndTheUid)
{
    ASSERT_TRUE(gain && mono);
    VLAURegistration registration(gain, "X-1");
    // The remote name is the bundle identifier, then ".farunit.", then the uuid.
    EXPECT_EQ(registration.remotePortName(), "com.example.app.farunit.X-1");
    // The visualizer name has a fixed prefix instead of the bundle identifier; only the uuid
    // varies.
    EXPECT_EQ(registration.visualizerTapPortName(), "com.velmora.Farunit.audioUnitVisualizerTap.X-1");
    EXPECT_FALSE(registration.liveParameters());

    // A registration can also be built from an instance configuration, and then takes its uuid and
    // its live-parameters flag from there.
    auto config = VLAUInstanceConfig::initWithDescriptor(gain, std::string("Y-2"), false, true);
    VLAURegistration fromConfig(*config);
    EXPECT_EQ(fromConfig.uuid(), "Y-2");
    EXPECT_TRUE(fromConfig.liveParameters());
    EXPECT_EQ(fromConfig.remotePortName(), "com.example.app.farunit.Y-2");

    // Equal by uuid alone, whatever the unit.
    VLAURegistration other(mono, "X-1", true);
    EXPECT_TRUE(registration.isEqual(other));
    // Equal registrations must hash alike even though their units and flags differ, or hashed
    // containers would treat them as different keys.
    EXPECT_EQ(registration.hash(), other.hash());
    EXPECT_FALSE(registration.isEqual(fromConfig));
    EXPECT_NE(registration.description().find("<X-1> "), std::string::npos);
    EXPECT_NE(registration.description().find(" aufx.TnTs.gain liveParameters=false"), std::string::npos);

    VLAUSetMainBundleIdentifierLookup(nullptr);
    // This registration is built after the lookup is cleared. The missing identifier counts as
    // empty text, which leaves the name with a leading dot.
    EXPECT_EQ(VLAURegistration(gain, "Z").remotePortName(), ".farunit.Z");
}

TEST_F(WireTypesTest, ARegistrationDecodesOnlyWithADescriptorAndAUuid)
{
    VLAURegistration registration(gain, "X-1", true);
    const VLAUKeyedArchive archive = registration.encodeWithCoder();
    auto decoded = VLAURegistration::initWithCoder(archive);
    ASSERT_TRUE(decoded);
    // This compares shared pointers, so decoding has to find the very same descriptor object, not
    // build an equal one.
    EXPECT_EQ(decoded->descriptor(), gain);
    EXPECT_EQ(decoded->uuid(), "X-1");
    EXPECT_EQ(decoded->remotePortName(), "com.example.app.farunit.X-1");
    EXPECT_TRUE(decoded->liveParameters());

    // What the host would otherwise act on half-made.
    const struct {
        const char* name;
        VLAUKeyedArchive archive;
    } refused[] = {
        {"no descriptor", without(archive, "descriptor")},
        {"no uuid", without(archive, "uuid")},
        {"empty uuid", with(archive, "uuid", Value(""))},
        {"uuid a number", with(archive, "uuid", Value(5))},
        {"descriptor a string", with(archive, "descriptor", Value("aufx.TnTs.gain"))},
        {"descriptor without uid", with(archive, "descriptor", Value(Dictionary {{"$class", Value("VLAUDescriptor")}}))},
        {"another class", with(archive, "$class", Value("VLAUInitialState"))},
    };
    // Each row differs from the good archive in one field, covering absence, an empty value, a
    // wrong type and a wrong class. An empty uuid is refused just like a missing one.
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(VLAURegistration::initWithCoder(row.archive));
    }

    // Optional fields fall back.
    auto bare = VLAURegistration::initWithCoder(without(without(archive, "remotePortName"), "liveParameters"));
    ASSERT_TRUE(bare);
    // A missing port name is left empty. It is not derived again from the uuid, although the
    // bundle identifier is still available at this point.
    EXPECT_EQ(bare->remotePortName(), "");
    EXPECT_FALSE(bare->liveParameters());
}

TEST_F(WireTypesTest, AnInitialStateCarriesFiniteValuesAndItsFields)
{
    VLAUInitialState state(endpoint(), 0.25, tree(), "com.example.app.farunit.X",
        {{7, NAN}, {9, 1.5f}, {3, INFINITY}}, {{7, -6.0f}}, {{9, "Shape"}}, Dictionary {{"a", Value(1)}},
        {{0, "Warm"}, {-1, "User"}});
    // The constructor has already replaced NaN and infinity with 0, before any encoding. JSON has
    // no way to write either of them, while the finite 1.5 for address 9 is kept.
    EXPECT_EQ(state.defaultParameterValues().at(7), 0.0f);
    EXPECT_EQ(state.defaultParameterValues().at(3), 0.0f);
    // Nothing has set these three flags, so this pins their construction default as true. The
    // decode without them, further down, must give false instead.
    EXPECT_TRUE(state.joinsRenderWorkgroup && state.answersLatency && state.rendersOverSharedMemory);
    state.configurationInfo = Dictionary {{"HasCustomView", Value(true)}};

    const VLAUKeyedArchive archive = state.encodeWithCoder();
    // The endpoint travels in a list beside the root, and the root only refers to it by index.
    ASSERT_EQ(archive.endpoints.size(), 1u);
    const Value* defaults = archive.root.find("defaultParameterValues");
    ASSERT_TRUE(defaults && defaults->data());
    // Values are written as one flat JSON array of address and value in turn, ordered by address:
    // 3 with 0, 7 with 0, 9 with 1.5. The input order 7, 9, 3 does not matter.
    EXPECT_EQ(std::string(defaults->data()->begin(), defaults->data()->end()), "[3,0,7,0,9,1.5]");

    auto decoded = VLAUInitialState::initWithCoder(archive);
    ASSERT_TRUE(decoded);
    // Comparing port names works because encoding and decoding happen in the same process.
    EXPECT_EQ(decoded->endpoint.port(), state.endpoint.port());
    EXPECT_EQ(decoded->latency, 0.25);
    EXPECT_EQ(decoded->remotePortName, "com.example.app.farunit.X");
    EXPECT_EQ(decoded->defaultParameterValues(), state.defaultParameterValues());
    EXPECT_EQ(decoded->initialParameterValues(), (VLAUParameterValues {{7, -6.0f}}));
    EXPECT_EQ(decoded->parameterGroupNames(), (VLAUParameterGroupNames {{9, "Shape"}}));
    EXPECT_EQ(decoded->settings, (Dictionary {{"a", Value(1)}}));
    EXPECT_EQ(decoded->factoryPresets, state.factoryPresets);
    EXPECT_TRUE(decoded->joinsRenderWorkgroup && decoded->answersLatency && decoded->rendersOverSharedMemory);
    ASSERT_TRUE(decoded->configurationInfo);
    ASSERT_TRUE(decoded->parameterTree);
    // The count covers parameters in groups as well as those outside: 7 and 9.
    ASSERT_EQ(decoded->parameterTree->allParameters().size(), 2u);
    auto mode = decoded->parameterTree->parameterWithAddress(9);
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->valueStrings(), (std::vector<std::string> {"Soft", "Hard", "Off"}));
    EXPECT_EQ(mode->dependentParameters(), (std::vector<uint64_t> {7}));
    ASSERT_TRUE(decoded->parameterTree->groupOf(9));
    EXPECT_EQ(decoded->parameterTree->groupOf(9)->name, "Shape");
    // Parameter 7 was outside any group before encoding and must not gain one on the way.
    EXPECT_FALSE(decoded->parameterTree->groupOf(7));

    // Missing flags read as NO, not as their construction default.
    auto flagless = VLAUInitialState::initWithCoder(
        without(without(without(archive, "joinsRenderWorkgroup"), "answersLatency"), "rendersOverSharedMemory"));
    ASSERT_TRUE(flagless);
    EXPECT_FALSE(flagless->joinsRenderWorkgroup || flagless->answersLatency || flagless->rendersOverSharedMemory);
}

TEST_F(WireTypesTest, AnInitialStateDecodeFailsOrFallsBackFieldByField)
{
    // All optional fields start empty, so the fallback loop below can run the same checks for
    // every row: the damaged field falls back to empty and the others already are.
    VLAUInitialState state(endpoint(), 0, tree(), "port", {}, {}, {}, {}, {});
    const VLAUKeyedArchive archive = state.encodeWithCoder();
    // The root keeps its index, but the list it points into is now empty, so even the first index
    // is out of range.
    VLAUKeyedArchive noEndpoints = archive;
    noEndpoints.endpoints.clear();
    const struct {
        const char* name;
        VLAUKeyedArchive archive;
    } refused[] = {
        {"no remote port", without(archive, "remotePort")},
        {"no endpoint", without(archive, "endpoint")},
        {"endpoint index out of range", noEndpoints},
        {"no parameter tree", without(archive, "parameterTree")},
        {"tree of another shape", with(archive, "parameterTree", Value(Dictionary {{"$class", Value("AUParameterTree")}}))},
        {"no presets", without(archive, "factoryPresets")},
        {"presets holding a string", with(archive, "factoryPresets", Value(Array {Value("Warm")}))},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(VLAUInitialState::initWithCoder(row.archive));
    }

    // A bad optional field costs only itself. "[1,2,3]" leaves key 3 without a value, 4294967296
    // is one more than 32 bits can hold, and "[1,2]" as group names has a number where a string
    // belongs.
    const struct {
        const char* name;
        const char* key;
        Value value;
    } fallbacks[] = {
        {"settings an array", "settings", Value(Array {Value(1)})},
        {"settings holding a URL", "settings", Value(Dictionary {{"u", Value(platform::foundation::URL::fileURL("/tmp"))}})},
        {"values not JSON", "defaultParameterValues", Value(Data::fromString("[1,"))},
        {"values odd", "defaultParameterValues", Value(Data::fromString("[1,2,3]"))},
        {"values key negative", "defaultParameterValues", Value(Data::fromString("[-1,2]"))},
        {"values key beyond 32 bits", "defaultParameterValues", Value(Data::fromString("[4294967296,2]"))},
        {"values key fractional", "defaultParameterValues", Value(Data::fromString("[1.5,2]"))},
        {"values a string", "defaultParameterValues", Value("[1,2]")},
        {"names of numbers", "parameterGroupNames", Value(Data::fromString("[1,2]"))},
        {"configuration info an array", "configurationInfo", Value(Array {})},
        {"configuration info holding a date", "configurationInfo", Value(Dictionary {{"d", Value(platform::foundation::Date())}})},
    };
    for (const auto& row : fallbacks) {
        SCOPED_TRACE(row.name);
        auto decoded = VLAUInitialState::initWithCoder(with(archive, row.key, row.value));
        // The decode as a whole must still succeed, unlike the rows above.
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(decoded->settings.empty());
        EXPECT_TRUE(decoded->defaultParameterValues().empty());
        EXPECT_TRUE(decoded->parameterGroupNames().empty());
        EXPECT_FALSE(decoded->configurationInfo);
    }
    // The largest 32-bit address is still taken, which puts the limit exactly between this key and
    // the refused 4294967296.
    EXPECT_EQ(VLAUParameterValuesFromJSON("[4294967295,-2.5]"), (VLAUParameterValues {{4294967295u, -2.5f}}));
}

TEST_F(WireTypesTest, WindowStatesAndSizingPoliciesRoundTripAndFillWhatIsMissing)
{
    VLAUClientWindowState window(CGRect {{10.5, -20}, {640, 480}}, true);
    auto decodedWindow = VLAUClientWindowState::initWithCoder(window.encodeWithCoder());
    ASSERT_TRUE(decodedWindow);
    EXPECT_EQ(*decodedWindow, window);
    auto emptyWindow = VLAUClientWindowState::initWithCoder(
        without(without(window.encodeWithCoder(), "frame"), "isLocked"));
    ASSERT_TRUE(emptyWindow);
    // With both fields gone the result equals a default-constructed window state, so missing
    // fields take the construction defaults.
    EXPECT_EQ(*emptyWindow, VLAUClientWindowState());
    // The class name is checked even when every other field is valid.
    EXPECT_FALSE(VLAUClientWindowState::initWithCoder(with(window.encodeWithCoder(), "$class", Value("X"))));

    EXPECT_EQ(VLAUViewSizingPolicy::unlimitedSize(), (CGSize {DBL_MAX, DBL_MAX}));
    VLAUViewSizingPolicy policy(true, false, {100, 50}, {800, 600}, true);
    auto decodedPolicy = VLAUViewSizingPolicy::initWithCoder(policy.encodeWithCoder());
    ASSERT_TRUE(decodedPolicy);
    EXPECT_EQ(*decodedPolicy, policy);
    EXPECT_EQ(*VLAUViewSizingPolicy::initWithCoder(VLAUViewSizingPolicy::fallback().encodeWithCoder()),
        VLAUViewSizingPolicy::fallback());

    // Without "resizesFromCorner", only an editor fixed both ways resizes from its corner.
    const struct {
        bool horizontally;
        bool vertically;
        bool fromCorner;
    } corners[] = {{false, false, true}, {true, false, false}, {false, true, false}, {true, true, false}};
    // The sizes are dropped along with the corner flag, so each row also checks their fallbacks.
    // For example, false and false gives true, while true and false gives false.
    for (const auto& row : corners) {
        SCOPED_TRACE(testing::Message() << row.horizontally << row.vertically);
        auto archive = without(without(without(VLAUViewSizingPolicy(row.horizontally, row.vertically).encodeWithCoder(),
                                               "resizesFromCorner"),
                                   "minimumSize"),
            "maximumSize");
        auto decoded = VLAUViewSizingPolicy::initWithCoder(archive);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->resizesFromCorner, row.fromCorner);
        // The two missing sizes fall back in opposite directions: the minimum to zero and the
        // maximum to unlimited, so neither restricts the editor.
        EXPECT_EQ(decoded->minimumSize, (CGSize {}));
        EXPECT_EQ(decoded->maximumSize, VLAUViewSizingPolicy::unlimitedSize());
    }
}

TEST_F(WireTypesTest, AServiceWindowNeedsBothEndpointsAndFallsBackForItsPolicy)
{
    // The two endpoints have different ports, so the comparisons below would notice if decoding
    // swapped them.
    VLAUServiceWindowInitialState state(CGRect {{1, 2}, {3, 4}}, endpoint(), endpoint(),
        VLAUViewSizingPolicy(true, true, {10, 10}));
    const VLAUKeyedArchive archive = state.encodeWithCoder();
    auto decoded = VLAUServiceWindowInitialState::initWithCoder(archive);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->frame, state.frame);
    EXPECT_EQ(decoded->endpoint.port(), state.endpoint.port());
    EXPECT_EQ(decoded->remoteViewEndpoint.port(), state.remoteViewEndpoint.port());
    EXPECT_EQ(decoded->sizingPolicy, state.sizingPolicy);

    EXPECT_FALSE(VLAUServiceWindowInitialState::initWithCoder(without(archive, "endpoint")));
    EXPECT_FALSE(VLAUServiceWindowInitialState::initWithCoder(without(archive, "remoteViewEndpoint")));
    auto fallback = VLAUServiceWindowInitialState::initWithCoder(without(without(archive, "sizingPolicy"), "frame"));
    ASSERT_TRUE(fallback);
    // Only the endpoints are required. A missing policy becomes the general fallback, and a
    // missing frame becomes an empty rectangle.
    EXPECT_EQ(fallback->sizingPolicy, VLAUViewSizingPolicy::fallback());
    EXPECT_EQ(fallback->frame, CGRect {});
    // A nested object of another class is no policy.
    auto wrongPolicy = VLAUServiceWindowInitialState::initWithCoder(
        with(archive, "sizingPolicy", VLAUClientWindowState().encodeWithCoder().root));
    // The nested object is a valid archive of a window state, so only its class tells it apart.
    // The decode goes on with the fallback policy instead of failing.
    ASSERT_TRUE(wrongPolicy);
    EXPECT_EQ(wrongPolicy->sizingPolicy, VLAUViewSizingPolicy::fallback());
}

TEST(AccentColorTest, AColourCrossesWholeAndAnythingOutsideItsRangeIsRefused)
{
    // Red at 0.0 and blue at 1.0 sit on the ends of the range, so the round trip also shows that
    // both limits are accepted.
    const platform::graphics::Color accent {0.0, 0.478, 1.0, 1.0};
    VLAUKeyedArchive archive = VLAUAccentColorArchive(accent);
    EXPECT_EQ(archive.className(), "NSColor");
    EXPECT_EQ(VLAUAccentColorFromArchive(archive), accent);

    // Does the work of both fixture helpers, which a plain TEST cannot reach: a value sets the
    // field and nullopt removes it.
    auto with = [&](const char* key, std::optional<Value> value) {
        Dictionary fields = *archive.root.dictionary();
        if (value)
            fields.set(Value(key), *value);
        else
            fields.remove(Value(key));
        return VLAUKeyedArchive {Value(std::move(fields)), {}};
    };
    const struct {
        const char* name;
        VLAUKeyedArchive archive;
    } refused[] = {
        {"red above 1", with("red", Value(1.5))},
        {"green below 0", with("green", Value(-0.01))},
        {"blue not a number", with("blue", Value(std::nan("")))},
        {"alpha infinite", with("alpha", Value(INFINITY))},
        {"alpha missing", with("alpha", std::nullopt)},
        {"red a text", with("red", Value("1"))},
        {"another class", with("$class", Value("NSAppearance"))},
        {"no dictionary", VLAUKeyedArchive {Value(1.0), {}}},
    };
    // NaN needs its own row because it compares false with everything, so a check that only asks
    // whether a component is below 0 or above 1 would let it pass. Alpha has no default: without
    // it the whole colour is refused.
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(VLAUAccentColorFromArchive(row.archive));
    }
}

} // namespace
