// KeyBindingsTests: the arrow keys as movement actions, whatever modifiers are held, sent along the responder chain
// from the view that did not take the key.
#include "platform/AppKit/KeyBindings.h"

#include "platform/AppKit/Actions.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/View.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace platform::appkit;

namespace {

// One string serves as both of the event's character fields. The code and the characters are given
// separately so that a case can name a key by either one alone.
Event key(uint16_t code, std::string characters, EventModifierFlags flags = 0, EventType type = EventType::KeyDown)
{
    return Event::keyEvent(type, {}, flags, 0, 0, characters, characters, false, code);
}

// A view that answers the vertical movement actions and writes down each it performs.
class Mover : public View, public ActionResponder {
public:
    using View::View;
    // Leaving out moveLeft: and moveRight: matters, since the chain test uses moveLeft: as an
    // action that finds no taker.
    bool respondsToAction(std::string_view action) const override { return action == "moveUp:" || action == "moveDown:"; }
    // The view of the name is copied into a string, so the record does not depend on the caller's
    // storage.
    void performAction(std::string_view action, const MenuItem&) override { performed.emplace_back(action); }
    std::vector<std::string> performed;
};

} // namespace

TEST(KeyBindings, TheArrowKeysNameTheirMovementActionsWhateverTheModifiers)
{
    struct Case {
        const char* name;
        Event event;
        std::optional<std::string_view> action;
    };
    // The Down row has key code 0, which is the A key's, so its character alone can make it an
    // arrow. The last row is an arrow that still yields nothing, because it is a key up.
    const Case cases[] = {
        {"Up by its key code", key(kVK_UpArrow, ""), "moveUp:"},
        {"Down by its character", key(0, "\xEF\x9C\x81"), "moveDown:"},
        {"Left with Option and Shift", key(kVK_LeftArrow, "\xEF\x9C\x82", kEventModifierFlagOption | kEventModifierFlagShift),
            "moveLeft:"},
        {"Right with Command", key(kVK_RightArrow, "\xEF\x9C\x83", kEventModifierFlagCommand), "moveRight:"},
        {"a letter", key(kVK_ANSI_A, "a"), std::nullopt},
        {"Tab", key(kVK_Tab, "\t"), std::nullopt},
        {"an arrow let go", key(kVK_DownArrow, "\xEF\x9C\x81", 0, EventType::KeyUp), std::nullopt},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(movementActionForKey(each.event), each.action);
    }
}

TEST(KeyBindings, TheActionGoesToTheFirstResponderAboveThatAnswersIt)
{
    auto mover = std::make_shared<Mover>(CGRectMake(0, 0, 100, 100));
    auto inner = View::create(CGRectMake(0, 0, 10, 10));
    mover->addSubview(inner);

    // The inner view is a plain one and does not answer, so the action climbs to its superview.
    EXPECT_TRUE(interpretKeyEvent(inner, key(kVK_DownArrow, "")));
    EXPECT_EQ(mover->performed, std::vector<std::string>{"moveDown:"}) << "the view above answered";
    EXPECT_FALSE(interpretKeyEvent(inner, key(kVK_LeftArrow, ""))) << "none answers moveLeft:";
    EXPECT_FALSE(interpretKeyEvent(inner, key(kVK_ANSI_A, "a"))) << "no action for the key";
    // A null view is allowed and reports the key as not taken, even for an arrow.
    EXPECT_FALSE(interpretKeyEvent(nullptr, key(kVK_UpArrow, "")));
    // The list is unchanged, so none of the three refused calls reached the mover.
    EXPECT_EQ(mover->performed, std::vector<std::string>{"moveDown:"});
}
