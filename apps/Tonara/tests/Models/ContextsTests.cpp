// ContextsTests: contexts equal by case and payload, sets of them equal as sets, and the ignored settings' raw values.
#include "StorageContext.h"

#include <gtest/gtest.h>

#include "testing/SampleModels.h"

using platform::foundation::Array;
using platform::foundation::Value;

TEST(StorageContexts, EqualByCaseAndPayloadAndAsSets)
{
    // Two effects built the same way but separate objects. The rows expect a config context to
    // equal another only when both hold the same object, not one that merely looks alike.
    auto config = std::make_shared<sample::SampleEffect>();
    auto otherConfig = std::make_shared<sample::SampleEffect>();
    struct Row {
        const char* name;
        StorageContexts a;
        StorageContexts b;
        bool equal;
    };
    const Row rows[] = {
        {"order does not matter", {StorageContext::store(), StorageContext::undo()}, {StorageContext::undo(), StorageContext::store()}, true},
        {"a context given twice counts once", {StorageContext::store(), StorageContext::store()}, {StorageContext::store()}, true},
        {"another case", {StorageContext::store()}, {StorageContext::defaults()}, false},
        {"the same arrangement", {StorageContext::quickConfig(config)}, {StorageContext::quickConfig(config)}, true},
        {"an equal-looking other arrangement", {StorageContext::quickConfig(config)}, {StorageContext::quickConfig(otherConfig)}, false},
        {"ignored sets compare as sets",
            {StorageContext::isModifiedCheck({IgnoredConfigSettings::volumes, IgnoredConfigSettings::effects})},
            {StorageContext::isModifiedCheck({IgnoredConfigSettings::effects, IgnoredConfigSettings::volumes})}, true},
        {"other ignored sets", {StorageContext::isModifiedCheck({IgnoredConfigSettings::volumes})},
            {StorageContext::isModifiedCheck({})}, false},
        {"a subset", {StorageContext::store()}, {StorageContext::store(), StorageContext::dragndrop()}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Compared both ways, since a comparison that only looked for each member of one set in
        // the other would pass {store} against {store, dragndrop} from one side and fail from the
        // other.
        EXPECT_EQ(row.a == row.b, row.equal);
        EXPECT_EQ(row.b == row.a, row.equal);
    }
    // Contexts of one case with different payloads are separate members, hence a size of 2, while
    // `contains` asks by case alone and ignores the payload.
    const StorageContexts two{StorageContext::isModifiedCheck({}), StorageContext::isModifiedCheck({IgnoredConfigSettings::volumes})};
    EXPECT_EQ(two.size(), 2u);
    EXPECT_TRUE(two.contains(StorageContext::Kind::isModifiedCheck));
    EXPECT_FALSE(two.contains(StorageContext::Kind::store));
}

TEST(LoadContexts, EqualByCaseAndIgnoredSet)
{
    EXPECT_EQ((LoadContexts{LoadContext::load({IgnoredConfigSettings::expanded})}),
        (LoadContexts{LoadContext::load({IgnoredConfigSettings::expanded})}));
    // Each inequality changes one thing: here the case differs and both ignored sets are empty, in
    // the next the case is the same and only the sets differ.
    EXPECT_NE((LoadContexts{LoadContext::load({})}), (LoadContexts{LoadContext::quickConfig({})}));
    EXPECT_NE((LoadContexts{LoadContext::load({})}), (LoadContexts{LoadContext::load({IgnoredConfigSettings::volumes})}));
    // The outer parentheses are needed: the preprocessor doesn't treat braces as grouping, so the
    // comma inside them would split the macro's argument.
    EXPECT_TRUE((LoadContexts{LoadContext::undoRedo(), LoadContext::newProfile()}).contains(LoadContext::Kind::newProfile));
}

TEST(IgnoredConfigSettings, RawValuesRoundTripAndUnknownOnesAreSkipped)
{
    // A setting added to or taken from the list changes this count, so the number has to be
    // changed along with it.
    ASSERT_EQ(allIgnoredConfigSettings().size(), 9u);
    for (IgnoredConfigSettings setting : allIgnoredConfigSettings()) {
        SCOPED_TRACE(std::string(rawValue(setting)));
        // The way back gives an optional, so a raw value that isn't recognised fails here as an
        // empty result.
        EXPECT_EQ(ignoredConfigSettingFromRawValue(rawValue(setting)), setting);
    }
    EXPECT_EQ(rawValue(IgnoredConfigSettings::derazUzode), "derazUzode");
    // Matching is by exact case: "volumes" is a known raw value, as the list further down shows,
    // and "Volumes" is not.
    EXPECT_EQ(ignoredConfigSettingFromRawValue("Volumes"), std::nullopt);

    const IgnoredSettings all(allIgnoredConfigSettings().begin(), allIgnoredConfigSettings().end());
    EXPECT_EQ(ignoredSettingsFromPlist(plistOfIgnoredSettings(all)), all);
    // Of five entries two settings remain: the number is no string, "nothing" is no known setting,
    // and the second "volumes" adds nothing to a set. One bad entry doesn't spoil the rest.
    const Value mixed(Array{Value("volumes"), Value(3), Value("nothing"), Value("expanded"), Value("volumes")});
    EXPECT_EQ(ignoredSettingsFromPlist(mixed), (IgnoredSettings{IgnoredConfigSettings::volumes, IgnoredConfigSettings::expanded}));
    // A known name that isn't inside an array gives the empty set; it is not taken as a list of
    // one.
    EXPECT_TRUE(ignoredSettingsFromPlist(Value("volumes")).empty());
}
