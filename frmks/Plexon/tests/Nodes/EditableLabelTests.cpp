// EditableLabelTests: the editable label in a window: an edit begun by assistive technologies, Return in its
// field ending it as the loss of focus does, the label's undo steps dropped while typing, every end written
// and committed and announced as a focus change, and the field's focus ring taking in the label.
#include "PXEditableLabel.h"

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

#include "platform/Foundation/Dictionary.h"

#include "QXClasses.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "QXModelTree.h"

#include <gtest/gtest.h>

using platform::appkit::AccessibilityNotifications;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::AnyValue;

namespace {

class Named : public QXModelTree, private QXModelObserver {
public:
    Named()
    {
        setRegisteringClass("Named");
        registerKey(
            "name", [this] { return AnyValue(name); },
            [this](const AnyValue& written) {
                const auto* text = written.get<std::string>();
                if (!text)
                    return false;
                name = *text;
                return true;
            });
        addCommitObserver(*this);
    }
    ~Named() override { removeObserver(*this); }
    std::string name = "Echo";
    int commits = 0;

private:
    void modelDidCommit(QXModelBase&) override { ++commits; }
};

class EditableLabelTest : public ::testing::Test {
protected:
    EditableLabelTest()
    {
        PXEditableLabel::registerInfoClass();
        auto made = vlObjectFromInfo<PXEditableLabel>(
            QXInfo::infoWithDictionary(Value(Dictionary {{"nsClass", Value(QXClass("PXEditableLabel"))}, {"qxValueKey", "name"}})),
            "QXView");
        EXPECT_TRUE(made.ok());
        label = made.value();
        label->setFrame(CGRectMake(10, 10, 200, 24));
        label->textField()->setFrame(CGRectMake(30, 2, 120, 20));
        window->contentView()->addSubview(label);
        vlAttachViewsToModel(*label, model);
        AccessibilityNotifications::reset();
    }
    ~EditableLabelTest() override
    {
        vlDetachViewsFromModel(*label);
        window->close();
        world.runUntilIdle();
        platform::appkit::Screen::setScene(nullptr);
    }

    int focusNotices() const
    {
        int count = 0;
        for (const auto& posted : AccessibilityNotifications::posted())
            count += posted.name == platform::appkit::kAccessibilityFocusedUIElementChangedNotification
                && posted.element.viewElement() == label;
        return count;
    }
    Event key(std::string characters) const
    {
        return Event::keyEvent(EventType::KeyDown, CGPointZero, 0, 0, window->windowNumber(), characters, characters, false, 36);
    }

    platform::testing::World world;
    std::shared_ptr<Named> model = std::make_shared<Named>();
    std::shared_ptr<platform::appkit::Window> window = platform::appkit::Window::create(CGRectMake(0, 0, 300, 100));
    std::shared_ptr<PXEditableLabel> label;
};

TEST_F(EditableLabelTest, APressBeginsAnEditAndReturnEndsItWrittenCommittedAndAnnounced)
{
    ASSERT_EQ(label->textField()->stringValue(), "Echo");
    EXPECT_TRUE(label->accessibilityPerformPress());
    ASSERT_TRUE(label->isEditing());
    EXPECT_EQ(window->firstResponder(), label->textField());

    int undone = 0;
    window->undoManager().registerUndo(label.get(), [&] { ++undone; });
    label->textDidChange("Delta");
    EXPECT_FALSE(window->undoManager().canUndo()) << "the label's steps go while typing";
    EXPECT_EQ(model->name, "Delta");
    EXPECT_EQ(model->commits, 0);

    label->textField()->keyDown(key("a"));
    EXPECT_TRUE(label->isEditing()) << "only Return ends the edit";
    label->textField()->keyDown(key("\r"));
    EXPECT_FALSE(label->isEditing());
    EXPECT_NE(window->firstResponder(), label->textField());
    EXPECT_EQ(model->name, "Delta");
    EXPECT_EQ(model->commits, 1);
    EXPECT_EQ(focusNotices(), 1);
    EXPECT_EQ(undone, 0);
}

TEST_F(EditableLabelTest, ACancelledEditWritesBackTheNameItBeganWithCommitted)
{
    ASSERT_TRUE(label->beginEdit());
    label->textDidChange("Half");
    EXPECT_EQ(model->name, "Half");
    label->cancelEdit();
    EXPECT_EQ(model->name, "Echo");
    EXPECT_EQ(model->commits, 1);
    EXPECT_EQ(focusNotices(), 1);

    // A press on a locked label begins nothing, and still reports it was taken.
    label->vlHelper().setLocked(true);
    EXPECT_TRUE(label->accessibilityPerformPress());
    EXPECT_FALSE(label->isEditing());
}

TEST_F(EditableLabelTest, TheFocusRingTakesInTheLabelAndFourPointsToTheLeft)
{
    const CGRect ring = label->textField()->focusRingMaskBounds();
    EXPECT_EQ(ring, CGRectMake(-34, -2, 204, 24));
    PXTitleTextField alone(CGRectMake(5, 5, 50, 20));
    EXPECT_EQ(alone.focusRingMaskBounds(), CGRectMake(0, 0, 50, 20));
}

}   // namespace
