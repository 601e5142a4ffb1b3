// UserDefaultTests: keys found by declaration, the readings per value type, device lists, identifier sets and date maps, writes and their signal.
#include "UserDefault.h"
#include "UserDefaultIdentifierForms.h"

#include <gtest/gtest.h>

#include "HDXDevice.h"
#include "TNPreferences.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Data.h"

using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Value;

namespace {

// The store that both the wrappers and the tests use, fetched anew at each call.
std::shared_ptr<platform::defaults::UserDefaults> standard()
{
    return platform::defaults::standardUserDefaults();
}

// An owner lists its wrappers in a mirror, each under its name with a leading underscore. A
// wrapper without a key searches that mirror for itself and takes the name without the underscore,
// so "_baseFlag" becomes the key "baseFlag".
class BaseOwner : public MirrorReflecting {
public:
    Mirror customMirror() const override { return ownMirror(); }
    // Kept apart from the virtual function so that a derived class can pass exactly this level on
    // as its superclass's mirror. Calling customMirror() there would lead back into the override.
    Mirror ownMirror() const { return Mirror({{"_baseFlag", &baseFlag}}); }
    // No key is given, so it has to be resolved against an owner first. The default is true, which
    // makes a stored false distinguishable from nothing stored.
    UserDefault<bool> baseFlag{std::nullopt, true};
};

// Declares a list before its own flag: a wrapper of another value type never matches, whatever its place.
class DerivedOwner : public BaseOwner {
public:
    Mirror customMirror() const override
    {
        // The second argument is the superclass's mirror, through which baseFlag is found on a
        // derived owner.
        return Mirror({{"_recents", &recents}, {"_derivedFlag", &derivedFlag}}, ownMirror());
    }
    UserDefault<std::vector<std::string>> recents{"recentAppsPrefsKey", {}};
    UserDefault<bool> derivedFlag{std::nullopt, false};
};

} // namespace

TEST(UserDefault, FindsItsKeyByDeclarationOrKeepsTheOneItWasGiven)
{
    DerivedOwner owner;
    owner.recents.resolveKey(owner);
    EXPECT_EQ(owner.recents.lazyKey(), "recentAppsPrefsKey") << "a key given at creation is never replaced";
    owner.derivedFlag.resolveKey(owner);
    EXPECT_EQ(owner.derivedFlag.lazyKey(), "derivedFlag");
    owner.baseFlag.resolveKey(owner);
    EXPECT_EQ(owner.baseFlag.lazyKey(), "baseFlag") << "found through the superclass's declaration";

    // The match is by uuid: a copy finds the property that holds the original.
    DerivedOwner other;
    // The copy is taken before the original has a key. It therefore starts without one but shares
    // the original's uuid, and that is enough to find the property.
    UserDefault<bool> copy = other.derivedFlag;
    EXPECT_FALSE(copy.lazyKey());
    copy.resolveKey(other);
    EXPECT_EQ(copy.lazyKey(), "derivedFlag");
    EXPECT_TRUE(copy == other.derivedFlag);
    // Same property, same type and same default, yet unequal, because the two belong to different
    // owners.
    EXPECT_FALSE(copy == owner.derivedFlag) << "each wrapper draws its own uuid";
}

TEST(UserDefault, ReadsWhatTheDefaultsHoldInTheWrappedTypeOrTheDefault)
{
    platform::defaults::testing::ScratchDirectory defaults;
    BaseOwner owner;
    // Needed before the first read, since baseFlag was declared without a key.
    owner.baseFlag.resolveKey(owner);
    DerivedOwner lists;
    lists.recents.resolveKey(lists);
    using Texts = std::vector<std::string>;
    struct Row {
        const char* name;
        std::optional<Value> stored;
        bool flag;    // baseFlag, default true
        Texts texts;  // recents, default empty
    };
    // One stored value is read through both wrappers, so each row also shows what the other type
    // makes of it. An array of one false leaves the flag at its default true, and one number among
    // the texts empties the whole list and not just that element.
    const Row rows[] = {
        {"nothing stored", std::nullopt, true, {}},
        {"false", Value(false), false, {}},
        {"true", Value(true), true, {}},
        {"a number is no Boolean", Value(0), true, {}},
        {"a text is no Boolean", Value("no"), true, {}},
        {"an array never converts to a Boolean", Value(Array{Value(false)}), true, {}},
        {"an array of texts", Value(Array{Value("Music"), Value("Mail")}), true, {"Music", "Mail"}},
        {"an array with a number among the texts", Value(Array{Value("Music"), Value(3)}), true, {}},
        {"a text is no list", Value("Music"), true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An empty optional leaves the key without a value, which is how the first row reaches
        // both defaults.
        ASSERT_TRUE(standard()->setObject("baseFlag", row.stored));
        ASSERT_TRUE(standard()->setObject("recentAppsPrefsKey", row.stored));
        EXPECT_EQ(owner.baseFlag.wrappedValue(), row.flag);
        EXPECT_EQ(lists.recents.wrappedValue(), row.texts);
    }
}

TEST(UserDefault, WritesAListOfTextsAsAnArrayAndSignalsOnce)
{
    platform::defaults::testing::ScratchDirectory defaults;
    DerivedOwner owner;
    int signals = 0;
    // The signal goes out through the shared preferences object although the wrapper belongs to
    // another owner. The reading inside the sink checks the order of storing and signalling at the
    // moment it matters.
    auto token = TNPreferences::shared()->objectWillChange.publisher().sink([&](const auto&) {
        // After the store: whoever hears the signal reads the new value.
        EXPECT_EQ(owner.recents.wrappedValue(), (std::vector<std::string>{"Music", "Mail"}));
        ++signals;
    });
    ASSERT_TRUE(owner.recents.setWrappedValue({"Music", "Mail"}, owner));
    EXPECT_EQ(standard()->objectForKey("recentAppsPrefsKey"), Value(Array{Value("Music"), Value("Mail")}));
    EXPECT_EQ(signals, 1);
}

TEST(UserDefault, DeviceListsReadAllOrNothingAndWriteWhatHasAnArchive)
{
    devices_test::DeviceTestWorld devices;
    const std::shared_ptr<HDXDevice> first = devices.device("Speakers", false);
    const std::shared_ptr<HDXDevice> second = devices.device("AppleUSBAudioEngine:Focal Audio:Duo Interface:14200000:1,2", false);
    ASSERT_TRUE(first && second);

    UserDefault<UserDefaultDevices> order{"priorityOutputs", {}};
    DerivedOwner owner;
    // Written in the reverse of the order in which the devices were fetched, so a list sorted in
    // some way on reading would not match.
    ASSERT_TRUE(order.setWrappedValue({second, first}, owner));
    EXPECT_EQ(order.wrappedValue(), (UserDefaultDevices{second, first})) << "read back in the order written";

    // One device whose archive cannot be made: the others are written in their order, never a null element,
    // so the stored order still reads back.
    const Value stored = storedDeviceArchives({second, nullptr, first}, [&](const std::shared_ptr<HDXDevice>& device) {
        return device ? devices.manager->archiveForDevice(device) : std::nullopt;
    });
    ASSERT_EQ(stored.count(), 2u);
    ASSERT_TRUE(standard()->setObject("priorityOutputs", stored));
    EXPECT_EQ(order.wrappedValue(), (UserDefaultDevices{second, first}));

    // A good archive is put into every row below, so each of them holds something that could be
    // read on its own.
    const Value readable = *stored.at(0);
    struct Row {
        const char* name;
        Value stored;
    };
    // In the first two rows a valid first element is followed by one that fails, and in the third
    // the archive stands alone without an array. All three give an empty list, since a partial
    // priority order is not accepted.
    const Row unreadable[] = {
        {"an archive the manager cannot read", Value(Array{readable, Value(Data::fromString("HDXDevice:{broken"))})},
        {"an element that is no data", Value(Array{readable, Value("Speakers")})},
        {"no array", readable},
    };
    for (const Row& row : unreadable) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(standard()->setObject("priorityOutputs", row.stored));
        EXPECT_EQ(order.wrappedValue(), UserDefaultDevices()) << "not the readable part";
    }
}

namespace {

enum class Shade { light, dark };

} // namespace

// Supplies the texts under which Shade values are stored. It has to be declared before the
// wrappers of sets and maps of Shade are used below, because they convert through it.
template<>
struct UserDefaultRawValues<Shade> {
    static std::string_view rawValue(Shade shade) { return shade == Shade::light ? "light" : "dark"; }
    // Exact comparison only. A text that names no shade gives an empty optional, which the readers
    // take as a sign to skip the element.
    static std::optional<Shade> fromRawValue(std::string_view text)
    {
        if (text == "light")
            return Shade::light;
        if (text == "dark")
            return Shade::dark;
        return std::nullopt;
    }
};

TEST(UserDefault, IdentifierSetsAndDateMapsSkipWhatNamesNoIdentifierAndWriteRawValues)
{
    platform::defaults::testing::ScratchDirectory defaults;
    using platform::foundation::Date;
    using platform::foundation::Dictionary;
    using Shades = std::set<Shade>;
    using Dates = std::map<Shade, Date>;
    const Date noon = Date::fromUnixSeconds(1'800'000'000);
    // Builds a stored dictionary from key and value pairs, so the table and the final check state
    // their contents in the same form.
    const auto dictionary = [](std::initializer_list<std::pair<Value, Value>> entries) {
        Dictionary made;
        for (const auto& [key, value] : entries)
            made.set(key, value);
        return Value(std::move(made));
    };
    struct Row {
        const char* name;
        std::optional<Value> stored;
        Shades shades;  // default {light}
        Dates dates;    // default empty
    };
    // Unlike device lists, these collections drop single elements and keep the rest: "dark",
    // "Light", "sepia" and 1 leave only dark. The default applies when the stored value has the
    // wrong shape or is missing, so an empty array gives an empty set while the text "dark" gives
    // the default light.
    const Row rows[] = {
        {"nothing stored", std::nullopt, {Shade::light}, {}},
        {"an array of raw values", Value(Array{Value("dark")}), {Shade::dark}, {}},
        {"an empty array is an empty set, not the default", Value(Array{}), {}, {}},
        {"unknown texts, other letter case and numbers are skipped",
            Value(Array{Value("dark"), Value("Light"), Value("sepia"), Value(1)}), {Shade::dark}, {}},
        {"a text is no set", Value("dark"), {Shade::light}, {}},
        {"a dictionary of raw values to dates", dictionary({{Value("dark"), Value(noon)}}), {Shade::light},
            {{Shade::dark, noon}}},
        {"entries naming no identifier or holding no date are skipped",
            dictionary({{Value("dark"), Value(noon)}, {Value("sepia"), Value(noon)}, {Value("light"), Value(3600)}}),
            {Shade::light}, {{Shade::dark, noon}}},
        {"an array is no date map", Value(Array{Value("dark")}), {Shade::dark}, {}},
    };
    // Both wrappers are given their keys here, so no owner is needed to resolve them before
    // reading.
    UserDefault<Shades> shades{"shades", {Shade::light}};
    UserDefault<Dates> dates{"dates", {}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The same value goes under both keys. A dictionary is thereby also tested as a set, and
        // an array also as a date map, and each falls back to its default.
        ASSERT_TRUE(standard()->setObject("shades", row.stored));
        ASSERT_TRUE(standard()->setObject("dates", row.stored));
        EXPECT_EQ(shades.wrappedValue(), row.shades);
        EXPECT_EQ(dates.wrappedValue(), row.dates);
    }

    // Written as the raw values the reads above take.
    DerivedOwner owner;
    // Passed as dark, light but stored as light, dark: the set orders its elements by the
    // enumerators, and light is declared first.
    ASSERT_TRUE(shades.setWrappedValue({Shade::dark, Shade::light}, owner));
    EXPECT_EQ(standard()->objectForKey("shades"), Value(Array{Value("light"), Value("dark")}));
    ASSERT_TRUE(dates.setWrappedValue({{Shade::light, noon}}, owner));
    EXPECT_EQ(standard()->objectForKey("dates"), dictionary({{Value("light"), Value(noon)}}));
    EXPECT_EQ(dates.wrappedValue(), (Dates{{Shade::light, noon}}));
}
