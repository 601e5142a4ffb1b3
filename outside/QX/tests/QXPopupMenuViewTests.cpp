// QXPopupMenuViewTests: the pop-up button's own menu made from the info at each open with the shown value marked,
// popped up over the button or pulled down below it, and the choice written to the model.
#include "QXPopupMenuView.h"

#include <string>
#include <vector>

#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/MenuPopUp.h"
#include "platform/AppKit/MenuTrackingSession.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Dictionary.h"

#include "QXClasses.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXModelTree.h"

#include <gtest/gtest.h>

using platform::appkit::menuPopUps;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::AnyValue;

namespace {

// A model with one string under "rate". The accessors capture this, so they are good only for this
// object; the fixture holds it by a shared pointer and does not copy it.
class Rate : public QXModelTree {
public:
    Rate()
    {
        setRegisteringClass("Rate");
        registerKey(
            "rate", [this] { return AnyValue(m_rate); },
            [this](const AnyValue& value) {
                const auto* rate = value.get<std::string>();
                // A value that is not a string is refused with false, and the old rate stays.
                if (!rate)
                    return false;
                m_rate = *rate;
                return true;
            });
    }
    std::string m_rate = "44100";
};

class Popping : public ::testing::Test {
protected:
    // The record of opened menus is global, so it is cleared before and after each test. The
    // counts in the tests rely on starting from nothing.
    Popping() { platform::appkit::resetMenuPopUps(); }
    ~Popping() override
    {
        // Work still queued runs here, while the world and the model are alive; members are
        // destroyed only after this body. The record is cleared afterwards, so anything that work
        // adds goes too.
        world.runUntilIdle();
        platform::appkit::resetMenuPopUps();
    }

    std::shared_ptr<QXPopupMenuView> make(bool pullsDown, bool flipped = false)
    {
        // Only the first two entries become rows. A plain string is both title and value, and a
        // dictionary needs a title, so the one with a value alone and the bare number are left
        // out.
        const Array items {Value("44100"), Value(Dictionary {{"title", "48 kHz"}, {"value", "48000"}}),
            Value(Dictionary {{"value", "untitled"}}), Value(3)};
        auto made = vlObjectFromInfo<QXPopupMenuView>(
            QXInfo::infoWithDictionary(Value(Dictionary {{"nsClass", Value(QXClass("QXPopupMenuView"))},
                {"qxValueKey", "rate"}, {"qxMenuItems", Value(items)}})),
            "QXView");
        platform::check(made.ok(), "a pop-up");
        auto popup = made.value();
        popup->setFrame(CGRectMake(0, 0, 80, 20));
        popup->setPullsDown(pullsDown);
        popup->setFlipped(flipped);
        vlAttachViewsToModel(*popup, model);
        return popup;
    }

    // Chooses the row at `index` once the menu tracks.
    static void chooseWhenShown(int index)
    {
        // The block must be queued before the click that opens the menu. It is tied to the event
        // tracking mode, so it waits until the menu tracks and then clicks in the newest one. The
        // index counts the rows made, so 1 is "48 kHz".
        platform::dispatch::RunLoop::main().perform(
            [index] {
                auto menu = menuPopUps().back().menu.lock();
                platform::appkit::MenuTrackingSession::sessionTracking(*menu)->click(menu->itemAtIndex(index));
            },
            platform::dispatch::RunLoop::kEventTrackingMode);
    }

    platform::testing::World world;
    std::shared_ptr<Rate> model = std::make_shared<Rate>();
};

std::vector<std::string> rows(const platform::appkit::Menu& menu)
{
    std::vector<std::string> all;
    for (const auto& item : menu.items())
        all.push_back(item->title() + (item->state() == platform::appkit::MenuItemState::On ? " *" : ""));
    return all;
}

} // namespace

TEST_F(Popping, FillsItsOwnMenuAtEachOpenWithTheShownValueMarked)
{
    auto popup = make(false);
    EXPECT_EQ(popup->menu()->delegate().get(), static_cast<platform::appkit::MenuDelegate*>(popup.get()));
    popup->menu()->update();
    EXPECT_EQ(rows(*popup->menu()), (std::vector<std::string> {"44100 *", "48 kHz"}));
    // Writing the member directly goes round the registered setter, so modelChanged has to tell
    // the button. The mark then moves without another update of the menu.
    model->m_rate = "48000";
    model->modelChanged();
    EXPECT_EQ(rows(*popup->menu()), (std::vector<std::string> {"44100", "48 kHz *"}));
    EXPECT_EQ(popup->accessibilityRole(), platform::appkit::kAccessibilityPopUpButtonRole);
}

TEST_F(Popping, PopsUpOverTheButtonOrPullsDownBelowIt)
{
    struct Row {
        const char* name;
        bool pullsDown;
        bool flipped;
        double y;
        const char* positioning;
    };
    // The button is 20 high. A pop-up opens at its middle, 10, with the shown value's row as the
    // positioning item. A pull-down opens at the bottom edge, which is 0, or 20 when flipped, and
    // has no positioning item.
    const Row cases[] = {
        {"pop-up", false, false, 10, "44100"},
        {"pull-down", true, false, 0, "none"},
        {"pull-down, flipped", true, true, 20, "none"},
    };
    for (const Row& row : cases) {
        SCOPED_TRACE(row.name);
        platform::appkit::resetMenuPopUps();
        auto popup = make(row.pullsDown, row.flipped);
        chooseWhenShown(1);
        popup->performClick(nullptr);
        ASSERT_EQ(menuPopUps().size(), 1u);
        EXPECT_EQ(menuPopUps()[0].location.y, row.y);
        auto item = menuPopUps()[0].positioningItem.lock();
        EXPECT_EQ(item ? item->title() : "none", row.positioning);
        EXPECT_EQ(model->m_rate, "48000");
        EXPECT_EQ(popup->vlViewValue(), Value("48000"));
        // The rows share the model, so the rate is put back. Otherwise the next row would choose
        // the value already there, and its check would pass even if nothing were written.
        model->m_rate = "44100";
        model->modelChanged();
    }
}

// Each bar is tried alone and by a different way in: disabled with performClick, then enabled but
// locked with a mouse press. No choice is queued, since no menu may open.
TEST_F(Popping, ADisabledOrLockedButtonStaysClosed)
{
    auto popup = make(false);
    popup->setEnabled(false);
    popup->performClick(nullptr);
    popup->setEnabled(true);
    popup->vlHelper().setLocked(true);
    popup->mouseDown(platform::appkit::Event::mouseEvent(platform::appkit::EventType::LeftMouseDown, {}, 0, 0, 0, 1, 1));
    EXPECT_TRUE(menuPopUps().empty());
}
