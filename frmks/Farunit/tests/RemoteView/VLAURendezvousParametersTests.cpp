// VLAURendezvousParametersTests: the coder keys, the dictionaries' own classes, copies, and the size texts of a
// rendezvous window's properties.
#include "VLAURendezvousParameters.h"

#include "VLAURemoteViewCoding.h"

#include "platform/Foundation/KeyedArchiver.h"
#include "platform/Foundation/KeyedUnarchiver.h"

#include <gtest/gtest.h>

#include <limits>

using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;

TEST(VLAURendezvousParameters, AModalKindEncodesEveryKeyAndComesBackWhole)
{
    VLAURendezvousParameters parameters(VLAURendezvousKind::ApplicationModal);
    // The kind is held as a plain number, so this pins the value that travels for
    // `ApplicationModal`. The next two checks cover what a new object starts with.
    EXPECT_EQ(parameters.kind, 3);
    EXPECT_FALSE(parameters.identifier);
    EXPECT_EQ(parameters.contentRect, CGRectZero);

    parameters.identifier = "7D8E";
    parameters.contentRect = {{10, 20}, {300, 200}};
    parameters.styleMask = 0x8003;
    parameters.windowLevel = 8;
    parameters.ordered = -1;
    parameters.critical = true;
    parameters.hasShadow = true;
    parameters.cornerRadius = 6.5;
    parameters.backgroundColor = platform::graphics::Color{0.25, 0.5, 0.75, 1};
    parameters.opaque = true;
    parameters.title = "Settings";
    parameters.appearanceName = "NSAppearanceNameDarkAqua";
    // Each dictionary contains a value the other kind refuses: the frame glass has a colour and
    // the properties have data. Decoding both together shows that each is checked against its own
    // set of classes.
    parameters.frameGlass = Value(Dictionary {{"class", Value("NSGlassEffectView")}, {"cornerRadius", Value(12)},
        {"tintColor", VLAURemoteViewEncodeColor({1, 0, 0, 1})}});
    parameters.properties = Value(Dictionary {{VLAURendezvousPropertyLevel, Value(8)},
        {VLAURendezvousPropertyDefaultButtonToken, Value(Data{1, 2, 3})}});

    Value encoded = parameters.encode();
    // `keyness` and `hasFullSizeContent` were not set above, yet they are written with their
    // defaults. An unset `parentIdentifier` is left out instead, so a decoder has to treat a
    // missing key as nil.
    for (const char* key : {"kind", "keyness", "contentRect", "styleMask", "identifier", "hasFullSizeContent",
             "windowLevel", "ordered", "critical", "hasShadow", "cornerRadius", "backgroundColor", "opaque", "title",
             "appearanceName", "frameGlass", "properties"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(encoded.find(key));
    }
    EXPECT_FALSE(encoded.find("parentIdentifier")) << "nil travels as absent";

    auto archived = platform::foundation::KeyedArchiver::archivedData(encoded);
    ASSERT_TRUE(archived);
    // Unarchiving admits just property list classes, so `encode` must already have turned nested
    // objects such as the colour into plain values.
    auto unarchived = platform::foundation::KeyedUnarchiver::unarchivedValue(*archived,
        platform::foundation::KeyedUnarchiver::propertyListClasses());
    ASSERT_TRUE(unarchived);
    auto decoded = VLAURendezvousParameters::decode(*unarchived);
    ASSERT_TRUE(decoded) << decoded.error().message;
    // Most fields were moved off their starting values above, so one lost on the way would make
    // the two sides differ.
    EXPECT_EQ(*decoded, parameters);

    VLAURendezvousParameters copy = parameters;
    copy.title = "Other";
    EXPECT_EQ(parameters.title, "Settings") << "a copy is whole, not shared";
    // The closing bracket right after the rectangle pins it as the last item, so the title and the
    // other fields do not follow it in the description.
    EXPECT_NE(parameters.description().find("kind=3 identifier=7D8E rect={{10, 20}, {300, 200}}>"), std::string::npos)
        << parameters.description();
}

TEST(VLAURendezvousParameters, RefusesDictionariesHoldingClassesOutsideTheirOwnSets)
{
    struct Row { const char* name; const char* key; Value value; bool accepted; };
    // A colour is accepted inside the frame glass but refused as the frame glass itself, which has
    // to be a plain dictionary. The colour with a component of 2 has the right class and fails on
    // its range.
    const Row rows[] = {
        {"data in the frame glass", "frameGlass", Value(Dictionary {{"style", Value(Data{1})}}), false},
        {"a colour in the frame glass", "frameGlass", Value(Dictionary {{"tintColor", VLAURemoteViewEncodeColor({})}}),
            true},
        {"data in the properties", "properties", Value(Dictionary {{"defaultButtonToken", Value(Data{1})}}), true},
        {"a colour in the properties", "properties", Value(Dictionary {{"c", VLAURemoteViewEncodeColor({})}}), false},
        {"an array as the properties", "properties", Value(platform::foundation::Array {}), false},
        {"a colour object as the frame glass", "frameGlass", VLAURemoteViewEncodeColor({}), false},
        {"a colour out of range", "backgroundColor", VLAURemoteViewEncodeColor({2, 0, 0, 1}), false},
        {"an unknown class among the properties", "properties",
            Value(Dictionary {{"x", Value(VLAURemoteViewObject("NSImage"))}}), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts from a valid encoded sheet and replaces one entry, so that entry alone can cause
        // a refusal. The dictionary is copied within this statement, before the temporary objects
        // it belongs to are destroyed.
        Dictionary object = *VLAURendezvousParameters(VLAURendezvousKind::Sheet).encode().dictionary();
        object.set(Value(row.key), row.value);
        EXPECT_EQ(VLAURendezvousParameters::decode(Value(object)).ok(), row.accepted);
    }
    EXPECT_FALSE(VLAURendezvousParameters::decode(Value(VLAURemoteViewObject("VLAURemoteEvent"))));
}

TEST(VLAURendezvousPropertySizes, ASizeTextReadsBackWhatWasWrittenAndAnythingElseIsNone)
{
    // The largest finite number tests the precision of the text: with too few digits it would read
    // back as another value, or round up past the range and be refused. The comparison is exact,
    // without a tolerance.
    const CGSize written[] = {{0, 0}, {200, 150}, {800.5, 0.25},
        {std::numeric_limits<CGFloat>::max(), std::numeric_limits<CGFloat>::max()}};
    for (const CGSize size : written) {
        SCOPED_TRACE(VLAURemoteViewStringFromSize(size));
        auto read = VLAURemoteViewSizeFromString(VLAURemoteViewStringFromSize(size));
        ASSERT_TRUE(read);
        EXPECT_TRUE(CGSizeEqualToSize(*read, size));
    }
    // Blanks are allowed around the braces, the numbers and the comma.
    auto spaced = VLAURemoteViewSizeFromString(" { 3 ,4 } ");
    ASSERT_TRUE(spaced);
    EXPECT_TRUE(CGSizeEqualToSize(*spaced, CGSizeMake(3, 4)));

    // A whole text has to be one size of two finite numbers, neither negative. That rules out
    // missing parts, anything after the closing brace, and 1e999, which overflows to infinity. The
    // C function `strtod` would accept inf, nan and 0x10, so reading the numbers with it alone
    // would not give these results.
    const char* refused[] = {"", "{}", "{3}", "{3, }", "3, 4", "{3, 4", "{3, 4}x", "{3; 4}", "{-1, 4}", "{3, -0.5}",
        "{inf, 4}", "{3, nan}", "{1e999, 4}", "{0x10, 4}", "{3, 4}{5, 6}"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(VLAURemoteViewSizeFromString(text));
    }
}
