// TNQXListTypeSelectTests: which keys type-select, how the shared buffer continues and restarts, and the matching
// rule over labels chosen so that each of its clauses decides some case.
#include "TNQXListTypeSelect.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/TextField.h"
#include "platform/AppKit/TextView.h"
#include "platform/AppKit/Window.h"

#include "ListTesting.h"

#include <gtest/gtest.h>

using platform::appkit::Event;
using platform::appkit::EventModifierFlags;
using platform::appkit::EventType;

namespace {

Event key(std::string characters, double timestamp, EventModifierFlags flags = 0, EventType type = EventType::KeyDown,
    uint32_t window = 0)
{
    return Event::keyEvent(type, {}, flags, timestamp, window, characters, characters, false, 0);
}

// A text view that takes the keyboard, as an editable one does.
class EditableTextView : public platform::appkit::TextView {
public:
    using TextView::TextView;
    bool acceptsFirstResponder() const override { return true; }
};

class TypeSelectBuffer : public ::testing::Test {
protected:
    void SetUp() override { listTypeSelectState() = {}; }
    void TearDown() override { listTypeSelectState() = {}; }
};

} // namespace

TEST_F(TypeSelectBuffer, OnlyPlainPrintableKeysContributeText)
{
    using namespace platform::appkit;
    struct Case {
        const char* name;
        Event event;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"a letter", key("a", 5), "a"},
        {"Shift, Option, Caps Lock and Function do not matter",
            key("Å", 5, kEventModifierFlagShift | kEventModifierFlagOption | kEventModifierFlagCapsLock | kEventModifierFlagFunction),
            "Å"},
        {"Control", key("a", 5, kEventModifierFlagControl), std::nullopt},
        {"Command", key("a", 5, kEventModifierFlagCommand), std::nullopt},
        {"a key up", key("a", 5, 0, EventType::KeyUp), std::nullopt},
        {"no characters", key("", 5), std::nullopt},
        {"tab", key("\t", 5), std::nullopt},
        {"return", key("\r", 5), std::nullopt},
        {"escape", key("\x1b", 5), std::nullopt},
        {"delete", key("\x7f", 5), std::nullopt},
        {"a format character among letters", key("a\u200Bb", 5), std::nullopt},
        {"the up arrow", key("\uF700", 5), std::nullopt},
        {"the last function key", key("\uF8FF", 5), std::nullopt},
        {"a lone space with nothing typed", key(" ", 5), std::nullopt},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(typeSelectText(each.event), each.expected);
    }
}

TEST_F(TypeSelectBuffer, ALoneSpaceCountsOnlyWithinTheContinuationOfATypeSelect)
{
    (void)appendTypeSelectText("two", key("o", 10));
    EXPECT_EQ(typeSelectText(key(" ", 11.0)), " ") << "one second later it continues";
    EXPECT_EQ(typeSelectText(key(" ", 11.01)), std::nullopt) << "later it is no type-select key";
    EXPECT_EQ(typeSelectText(key("  ", 20)), "  ") << "only a lone space waits for a type-select";
}

TEST_F(TypeSelectBuffer, ContinuesWithinASecondRestartsAfterAndAppendsEachEventOnce)
{
    struct Step {
        const char* typed;
        double timestamp;
        const char* expected;
    };
    const Step steps[] = {
        {"t", 10, "t"},
        {"w", 10.5, "tw"},
        {"w", 10.5, "tw"},       // the same event, reaching a second handler
        {"o", 11.5, "two"},      // exactly one second after the last key
        {" ", 12.0, "two "},
        {"w", 12.2, "two w"},
        {"b", 13.21, "b"},       // more than a second: a new text
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.expected);
        EXPECT_EQ(appendTypeSelectText(step.typed, key(step.typed, step.timestamp)), step.expected);
        EXPECT_EQ(listTypeSelectState().lastKeyTime, step.timestamp);
    }
}

TEST_F(TypeSelectBuffer, NoKeyTypeSelectsWhileATextObjectHoldsTheKeyboard)
{
    listtesting::ListWorld world;
    auto textView = std::make_shared<EditableTextView>(CGRectMake(0, 0, 100, 20));
    auto textField = platform::appkit::TextField::create(CGRectMake(0, 30, 100, 20));
    textField->setEditable(true);
    const std::shared_ptr<platform::appkit::View> holders[] = {textView, textField};
    for (const auto& holder : holders) {
        SCOPED_TRACE(holder->className());
        world.window->contentView()->addSubview(holder);
        ASSERT_TRUE(world.window->makeFirstResponder(holder));
        EXPECT_EQ(typeSelectText(key("a", 5, 0, EventType::KeyDown, world.window->windowNumber())), std::nullopt)
            << "the event's window";
        EXPECT_EQ(typeSelectText(key("a", 5)), std::nullopt) << "the key window, for an event of no window";
        ASSERT_TRUE(world.window->makeFirstResponder(nullptr));
        EXPECT_EQ(typeSelectText(key("a", 5)), "a");
    }
}

TEST(TypeSelectMatch, PrefixRepeatedLetterBlanksMissingLabelsAccentsCaseAndWidth)
{
    const std::vector<std::optional<std::string>> labels = {
        "Alpha",                // 0
        "beta",                 // 1
        " \tBravo ",            // 2: blanks at both ends
        std::nullopt,           // 3: no label
        "Älpha",                // 4
        "\uFF43\uFF48\uFF41\uFF52\uFF4C\uFF49\uFF45",   // 5: "charlie" in full-width letters
        "Two words",            // 6
        "Abacus",               // 7
    };
    auto label = [&](size_t index) { return labels[index]; };
    struct Case {
        const char* typed;
        std::optional<size_t> anchor;
        std::optional<size_t> expected;
    };
    const Case cases[] = {
        {"b", std::nullopt, 1},     // lower-case label, first from the top
        {"B", std::nullopt, 1},     // case ignored
        {"br", std::nullopt, 2},    // leading blanks trimmed
        {"al", std::nullopt, 0},    // the first of two that begin so
        {"ab", std::nullopt, 7},    // two different letters: the plain rule, from the top
        {"aa", std::nullopt, 0},    // repeated letter without anchor: counted from the top
        {"aa", 0, 4},               // from after the anchor, the accent ignored
        {"aaa", 4, 7},
        {"aa", 7, 0},               // wrapping past the end
        {"Bb", 1, 2},               // either case repeats the letter
        {"bb", 2, 1},               // the unlabelled row is passed over
        {"aa", 3, 4},               // an unlabelled anchor
        {"CH", std::nullopt, 5},    // width ignored
        {"\uFF41\uFF4C", std::nullopt, 0},  // in the typed text too
        {"ALPH", std::nullopt, 0},
        {"Alpi", std::nullopt, std::nullopt},
        {"lpha", std::nullopt, std::nullopt},   // anchored at the label's start
        {"two w", std::nullopt, 6},
        {"zz", 1, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(each.typed) + " from " + (each.anchor ? std::to_string(*each.anchor) : "none"));
        EXPECT_EQ(typeSelectMatch(each.typed, labels.size(), each.anchor, label), each.expected);
    }
    EXPECT_EQ(typeSelectMatch("x", 0, std::nullopt, label), std::nullopt) << "no candidates";
}

TEST(TypeSelectMatch, PlainLabelsOfAnotherWindow)
{
    const std::vector<std::string> labels = {"Speakers", "Headphones", "Studio"};
    EXPECT_EQ(typeSelectMatch("s", labels, std::nullopt), 0u);
    EXPECT_EQ(typeSelectMatch("ss", labels, 0), 2u);
    EXPECT_EQ(typeSelectMatch("st", labels, 0), 2u);
    EXPECT_EQ(trimmedTypeSelectLabel("\t Studio  \t"), "Studio");
    EXPECT_EQ(trimmedTypeSelectLabel(" \t "), "");
}
