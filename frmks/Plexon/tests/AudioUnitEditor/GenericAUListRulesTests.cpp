// The generic editor list's rules: the height kept while filtering, the row's centring, no-matches, the saved
// expansion, and the arrows folding the focused group.
#include <gtest/gtest.h>

#include "PXAudioUnitNode.h"
#include "PXGenericAUItems.h"
#include "PXGenericAUListRules.h"
#include "QXModelFilter.h"
#include "QXScope.h"

using namespace PXGenericAUListRules;
using platform::appkit::Event;
using platform::appkit::EventType;

namespace {

TEST(GenericAUListRules, TheHeightFilteringBeganAtIsKept)
{
    double floor = 0;
    EXPECT_EQ(heightForResize(500, 400, 0, false, floor), 500);
    EXPECT_EQ(floor, 0);
    // The first resize while filtering keeps the current height as the floor...
    EXPECT_EQ(heightForResize(120, 400, 0, true, floor), 400);
    EXPECT_EQ(floor, 400);
    EXPECT_EQ(heightForResize(600, 300, 0, true, floor), 600);
    EXPECT_EQ(heightForResize(80, 600, 0, true, floor), 400);
    // ...until nothing is filtered.
    EXPECT_EQ(heightForResize(80, 400, 0, false, floor), 80);
    EXPECT_EQ(floor, 0);
    // A clip showing less than the list keeps only what is seen.
    EXPECT_EQ(heightForResize(50, 900, 250, true, floor), 250);
    EXPECT_EQ(floor, 250);
}

TEST(GenericAUListRules, RowsCentreTheirBlock)
{
    EXPECT_EQ(centringInset(600, 400, 0), 100);
    EXPECT_EQ(centringInset(601, 400, 0), 100);   // Rounded down.
    EXPECT_EQ(centringInset(600, 400, 20), 120);
    EXPECT_EQ(centringInset(405, 400, 0), 10);    // Never closer than 10 to the edge.
    EXPECT_EQ(centringInset(300, 400, 20), 30);
}

class GenericAUListGroups : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_shared<QXModelTree>();
        group = std::make_shared<PXGenericAUGroup>("Filter", "node", 34);
        auto item = std::make_shared<PXGenericAUParameter>();
        item->name = "Cutoff:";
        group->addSubModel(item);
        root->addSubModel(group);
        scope = QXScope::registerScopeForRoot(*root);
        scope->setDefaultExpanded(false);
        filter = std::make_shared<QXModelFilter>();
        filter->setRoot(root);
        filter->setScope(scope);
    }
    static Event arrow(uint16_t code, platform::appkit::EventModifierFlags flags = 0)
    {
        Event event {};
        event.type = EventType::KeyDown;
        event.keyCode = code;
        event.modifierFlags = flags;
        return event;
    }

    std::shared_ptr<QXModelTree> root;
    std::shared_ptr<PXGenericAUGroup> group;
    std::shared_ptr<QXScope> scope;
    std::shared_ptr<QXModelFilter> filter;
};

TEST_F(GenericAUListGroups, ArrowsFoldTheFocusedGroupAndAreUsedUpEitherWay)
{
    auto result = foldFocusedGroup(arrow(kRightArrowKeyCode), group, *filter);
    EXPECT_TRUE(result.handled && result.changed);
    EXPECT_TRUE(scope->isExpanded(group->uid()));
    // Open already: used up, but nothing to announce.
    result = foldFocusedGroup(arrow(kRightArrowKeyCode), group, *filter);
    EXPECT_TRUE(result.handled);
    EXPECT_FALSE(result.changed);
    result = foldFocusedGroup(arrow(kLeftArrowKeyCode), group, *filter);
    EXPECT_TRUE(result.handled && result.changed);
    EXPECT_FALSE(scope->isExpanded(group->uid()));

    // Shift, another key, or no focused group: the key goes on.
    EXPECT_FALSE(foldFocusedGroup(arrow(kRightArrowKeyCode, platform::appkit::kEventModifierFlagShift), group, *filter).handled);
    EXPECT_FALSE(foldFocusedGroup(arrow(125), group, *filter).handled);
    EXPECT_FALSE(foldFocusedGroup(arrow(kRightArrowKeyCode), nullptr, *filter).handled);
    EXPECT_FALSE(scope->isExpanded(group->uid()));
}

TEST_F(GenericAUListGroups, NoMatchesOnlyForTypedTextThatMatchesNothing)
{
    EXPECT_FALSE(showsNoMatches(*filter));
    filter->setFilterText("cut");
    EXPECT_FALSE(showsNoMatches(*filter));
    filter->setFilterText("filter cut");
    EXPECT_FALSE(showsNoMatches(*filter));
    filter->setFilterText("gain");
    EXPECT_TRUE(showsNoMatches(*filter));
    filter->clearFilterText();
    EXPECT_FALSE(showsNoMatches(*filter));
}

} // namespace
