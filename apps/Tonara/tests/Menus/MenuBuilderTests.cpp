// MenuBuilderTests: a block's components kept in source order, out-of-place stores stopping the process; the section
// header's look; numbers read by key with their default.
#include "MenuTestWorld.h"

#include "MenuBuilder.h"
#include "MenuGroup.h"
#include "MenuItem.h"
#include "MenuSeparator.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/Foundation/Value.h"
#include "platform/Observation/Observable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::appkit::MenuItemObject;
using platform::observation::AnyValue;

namespace {

// Separators become "-", so order and kind can be compared in one list.
std::vector<std::string> titles(const MenuItemObjects& items)
{
    std::vector<std::string> result;
    for (const auto& item : items)
        result.push_back(item->isSeparatorItem() ? "-" : item->title());
    return result;
}

// An object answering one key with whatever value a case gives it.
class Record : public platform::observation::Observable {
public:
    explicit Record(AnyValue value) : m_value(std::move(value))
    {
        // The getter reads through this object's address, so it serves only while this very object
        // is alive.
        registerKey("gain", [this] { return m_value; });
    }

private:
    AnyValue m_value;
};

} // namespace

TEST(MenuBuilder, ComponentsStoredByIndexKeepSourceOrder)
{
    MenuTestWorld world;
    MenuBuilder block(3);
    // Places are filled from 0 upwards without a gap: a store may go to a place already filled or
    // to the next free one, within the size given to the constructor.
    MenuBuilder::storeComponent(0, MenuItem("Mute").view(), block);
    MenuBuilder::storeComponent(1, MenuSeparator().view(), block);
    MenuBuilder::storeComponent(2, MenuItem("Solo").view(), block);
    EXPECT_EQ(block.count(), 3U);
    EXPECT_EQ(titles(block.group()->makeMenuItems()), (std::vector<std::string> {"Mute", "-", "Solo"}));

    // Storing at a place already filled replaces it and drops what came after.
    MenuBuilder::storeComponent(1, MenuItem("Pan").view(), block);
    // Three were stored; storing at place 1 keeps place 0, puts "Pan" at 1 and drops "Solo", so
    // the count falls to 1 + 1 = 2.
    EXPECT_EQ(block.count(), 2U);
    EXPECT_EQ(titles(block.group()->makeMenuItems()), (std::vector<std::string> {"Mute", "Pan"}));
}

// The suite's name ends in DeathTest so that GoogleTest runs it ahead of ordinary suites; the
// blocks run in a child process, so the stop does not end the test run.
TEST(MenuBuilderDeathTest, StoringOutOfPlaceStopsTheProcess)
{
    MenuTestWorld world;
    // Place 1 exists in a block of two, but place 0 is still empty, so it is the order that is
    // refused and not the size.
    EXPECT_DEATH(
        {
            MenuBuilder block(2);
            MenuBuilder::storeComponent(1, MenuItem("Skipped a place").view(), block);
        },
        "out of order");
    // The opposite case: one place filled and place 1 next in order, but the block has room for
    // only one.
    EXPECT_DEATH(
        {
            MenuBuilder block(1);
            MenuBuilder::storeComponent(0, MenuItem("Fits").view(), block);
            MenuBuilder::storeComponent(1, MenuItem("Beyond").view(), block);
        },
        "beyond its places");
}

TEST(MenuItemSectionHeader, DisabledWithItsTitleBoldInTheSecondaryLabelColour)
{
    // The empty title is there because a header without text must still get its attributed title
    // and styling.
    for (const std::string title : {"Applications", ""}) {
        SCOPED_TRACE(title);
        auto item = MenuItemObject::create(title, "choose:");
        styleAsSectionHeader(*item);
        EXPECT_FALSE(item->isEnabled());
        // Asserted because the attributed title is dereferenced in the checks that follow.
        ASSERT_TRUE(item->attributedTitle());
        EXPECT_EQ(item->attributedTitle()->text, title);
        // The size is taken from the menu font, so a header is as large as the ordinary items and
        // differs in weight.
        EXPECT_EQ(item->attributedTitle()->attributes.font,
            platform::graphics::Font::system(platform::graphics::Font::menu().size, platform::graphics::FontWeight::Bold));
        EXPECT_EQ(item->attributedTitle()->foregroundColor, platform::appkit::SystemColors::secondaryLabelColor());
    }
}

TEST(FloatValueForKey, NumbersConvertAndAnythingElseGivesTheDefault)
{
    struct Case {
        const char* name;
        AnyValue value;
        float expected;
    };
    // The default, -1, differs from the numbers stored, so falling back cannot be mistaken for a
    // conversion. Strings that look like numbers are not parsed. The fractions are exact in
    // binary, which lets the floats be compared for equality.
    const Case cases[] = {
        {"absent", AnyValue(), -1},
        {"float", AnyValue(0.5F), 0.5F},
        {"double", AnyValue(0.25), 0.25F},
        {"integer", AnyValue(3), 3},
        {"property-list number", AnyValue(platform::foundation::Value(0.75)), 0.75F},
        {"property-list string", AnyValue(platform::foundation::Value(std::string("0.75"))), -1},
        {"string", AnyValue(std::string("0.5")), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary record lives until the end of the full expression, so its getter is still
        // valid while the value is read.
        EXPECT_EQ(floatValueForKey(Record(c.value), "gain", -1), c.expected);
    }
    // The record holds 2 under "gain"; getting 7 shows that the default was used and not the value
    // of another key.
    EXPECT_EQ(floatValueForKey(Record(AnyValue(2.0F)), "unknown", 7), 7) << "a key the object does not have";
}
