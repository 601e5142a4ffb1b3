// QXPopoverTests: popovers and windows made from markup: the layered content, the three states, closing, and
// windows loaded from named infos.
#include "QXPopover.h"

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"

#include "QXInfo.h"
#include "QXView.h"
#include "QXWindowController.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

std::shared_ptr<QXPopover> popoverFrom(const Dictionary& markup)
{
    auto made = vlObjectFromInfo<QXPopover>(QXInfo::infoWithDictionary(markup), "QXPopover");
    EXPECT_TRUE(made) << (made ? "" : made.error().message);
    return made ? *made : nullptr;
}

TEST(QXPopover, ThePayloadsNamedViewsSitBetweenTheBackgroundAndTheForeground)
{
    platform::testing::World world;
    auto popover = popoverFrom(Dictionary {{"qxContentView", Dictionary {{"qxChildren", Array {
        Value(Dictionary {{"qxViewName", "header"}, {"qxConstraints", Dictionary {{"top", 0}, {"left", 0}, {"right", 0}, {"height", 30}}}}),
        Value(Dictionary {{"qxViewName", "settingsContainer"}, {"qxChildren", Array {Value(Dictionary {{"qxViewName", "deep"}})}}}),
    }}}}});
    ASSERT_TRUE(popover);
    const auto& layers = popover->qxContentView()->subviews();
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0], popover->backgroundHostView());
    EXPECT_EQ(layers[1], popover->payloadView());
    EXPECT_EQ(layers[2], popover->foregroundHostView());
    auto header = vlSubviewWithName(*popover->qxContentView(), "header");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame().size.height, 30);
    EXPECT_EQ(header->frame().size.width, popover->payloadView()->bounds().size.width);
    EXPECT_TRUE(vlSubviewWithName(*popover->qxContentView(), "deep")) << "children of children are made too";

    // A bad child names its key, and no popover is made.
    auto bad = vlObjectFromInfo<QXPopover>(QXInfo::infoWithDictionary(Dictionary {{"qxContentView",
        Dictionary {{"qxChildren", Array {Value(Dictionary {{"qxClass", "NoSuchView"}})}}}}}), "QXPopover");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().message.find("NoSuchView"), std::string::npos);
}

TEST(QXPopover, TearingOffNeedsThePermissionAndGoingBackAlwaysWorks)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        bool canTearOff;
        int from;
        int to;
    };
    const Row rows[] = {
        {"attached, may tear off", true, QXPopover::kStateAttached, QXPopover::kStateTornOff},
        {"attached, may not", false, QXPopover::kStateAttached, QXPopover::kStateAttached},
        {"torn off goes back", false, QXPopover::kStateTornOff, QXPopover::kStateAttached},
        {"pinned goes back", true, QXPopover::kStatePinned, QXPopover::kStateAttached},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto popover = popoverFrom(Dictionary {});
        ASSERT_TRUE(popover);
        popover->setCanTearOff(row.canTearOff);
        popover->setState(row.from);
        EXPECT_EQ(popover->isTornOff(), row.from != QXPopover::kStateAttached);
        popover->toggleTornOff();
        EXPECT_EQ(popover->state(), row.to);
    }
}

TEST(QXPopover, ClosingHidesAndOrdersOut)
{
    platform::testing::World world;
    auto popover = popoverFrom(Dictionary {});
    ASSERT_TRUE(popover);
    popover->show();
    EXPECT_TRUE(popover->isShown());
    EXPECT_TRUE(popover->isVisible());
    popover->performClose(nullptr);
    EXPECT_FALSE(popover->isShown());
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(popover->closeCount(), 1);
}

class SetUpCounting : public QXWindowController {
public:
    void setupNewWindow() override { ++setUps; }
    int setUps = 0;
};

TEST(QXWindowController, AWindowIsMadeFromANamedInfoAndSetUpOnce)
{
    platform::testing::World world;
    ASSERT_TRUE(QXInfo::mergeInfoDictionary(Value(Dictionary {{"TestPanelWindow", Dictionary {
        {"qxConstraints", Dictionary {{"width", 250}, {"height", 180}}},
        {"qxChildren", Array {Value(Dictionary {{"qxViewName", "list"}})}},
    }}})));
    SetUpCounting controller;
    EXPECT_FALSE(controller.window());
    auto missing = controller.loadWindowFromInfo("NoSuchWindowInfo");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find("NoSuchWindowInfo"), std::string::npos);
    EXPECT_FALSE(controller.window());
    EXPECT_EQ(controller.setUps, 0);

    ASSERT_TRUE(controller.loadWindowFromInfo("TestPanelWindow"));
    ASSERT_TRUE(controller.window());
    EXPECT_EQ(controller.setUps, 1);
    EXPECT_EQ(controller.window()->contentView()->frame().size.width, 250);
    EXPECT_EQ(controller.window()->contentView()->frame().size.height, 180);
    EXPECT_TRUE(vlSubviewWithName(*controller.contentView(), "list"));
    controller.showWindow(nullptr);
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_TRUE(controller.window()->isKeyWindow());
    controller.window()->orderOut();
}

} // namespace
