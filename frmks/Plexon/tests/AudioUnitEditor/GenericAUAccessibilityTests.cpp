// The accessibility children the generic editor's list gathers from its rows: nothing from a row that cannot
// be seen or that its markup ignores, a control's cell for the control, the elements below a plain view.
#include <gtest/gtest.h>

#include "PXGenericAUAccessibility.h"
#include "QXClasses.h"
#include "QXDrawView.h"
#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "platform/AppKit/Control.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Dictionary.h"

using namespace platform::appkit;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

class ControlView : public View, public Control {
public:
    ControlView() : View(CGRectZero) { }
};

std::shared_ptr<View> element(const char* label)
{
    auto view = View::create();
    view->setAccessibilityElement(true);
    view->setAccessibilityLabel(label);
    return view;
}

// A row holding a label and, further down, a slider's stand-in.
std::shared_ptr<View> row(const char* label)
{
    auto view = View::create();
    view->addSubview(element(label));
    auto inner = View::create();
    inner->addSubview(element("slider"));
    view->addSubview(inner);
    return view;
}

std::vector<std::string> labels(const AccessibilityElements& elements)
{
    std::vector<std::string> out;
    for (const auto& each : elements)
        out.push_back(each->accessibilityLabel().value_or("?"));
    return out;
}

TEST(GenericAUAccessibility, RowsThatCannotBeSeenOrAreIgnoredGiveNothing)
{
    platform::testing::World world;
    auto shown = row("Gain");
    auto hidden = row("Hidden");
    hidden->setHidden(true);
    auto transparent = row("Transparent");
    transparent->setAlphaValue(0);

    auto made = vlObjectFromInfo<QXDrawView>(
        QXInfo::infoWithDictionary(Value(Dictionary {{"nsClass", Value(QXClass("QXDrawView"))}, {"axIsIgnored", true}})), "QXView");
    ASSERT_TRUE(made.ok());
    std::shared_ptr<View> ignored = made.value();
    ignored->addSubview(element("Ignored"));

    auto control = std::make_shared<ControlView>();
    control->cell().setAccessibilityLabel("Mode");

    auto parent = View::create();
    const auto children = PXGenericAUAccessibility::childrenOfRows({shown, hidden, transparent, ignored, control}, parent);
    EXPECT_EQ(labels(children), (std::vector<std::string> {"Gain", "slider", "Mode"}));
    for (const auto& child : children)
        EXPECT_EQ(child->accessibilityParent(), parent);
}

} // namespace
