// MarkupModifiersTests: the disabled-opacity wrapper's keys (and its content not dimmed while the value
// is missing), hug-and-stretch with and without a flex dictionary.
#include "MenuTestWorld.h"

#include "../Widgets/SmallWidgetsTesting.h"
#include "QXMarkupNode+Modifiers.h"
#include "TNQXDisabledOpacityView.h"

#include <gtest/gtest.h>

#include <chrono>

using platform::foundation::Dictionary;
using platform::foundation::Value;
using namespace std::chrono_literals;

namespace {

// Carries one outer size and one growth factor, the kind of sizing the wrapper test expects to
// find on the container.
QXMarkupNode labelNode()
{
    QXMarkupNode node;
    node.attributes.set("qxViewName", Value("readout"));
    node.attributes.set("qxFlex", Value(Dictionary {{"sizex", 40.0}, {"grow", 1.0}}));
    return node;
}

// Gives null for an absent entry and for one of another kind alike. The result points into the
// node, so it must not be kept longer than the node.
const Dictionary* flexOf(const QXMarkupNode& node)
{
    const Value* flex = node.attributes.find("qxFlex");
    return flex ? flex->dictionary() : nullptr;
}

} // namespace

TEST(QXMarkupNodeModifiers, DisabledOpacityWrapsTheNodeInABoundDimmingContainer)
{
    const QXMarkupNode wrapped = disabledOpacity(labelNode(), "volumeReadoutDimmed", 0.5);
    // Has to hold before children[0] is read below, so a failure ends the test here.
    ASSERT_EQ(wrapped.children.size(), 1u);
    EXPECT_EQ(wrapped.generatedNameStem, "disabledOpacity");
    EXPECT_EQ(*wrapped.attributes.find("qxValueKey"), Value("volumeReadoutDimmed"));
    // Has to be present and false, since find() is dereferenced: it is the setting under which a
    // missing value leaves the content undimmed.
    EXPECT_EQ(*wrapped.attributes.find("qxDisableOnNil"), Value(false));
    EXPECT_EQ(wrapped.attributes.find("qxDisabledOpacity")->doubleValue(), std::optional<double>(0.5));
    ASSERT_TRUE(flexOf(wrapped));
    EXPECT_TRUE(flexOf(wrapped)->contains("sizex")) << "the container takes the node's outer sizing";
    EXPECT_EQ(*wrapped.children[0].attributes.find("qxViewName"), Value("readout"));

    // Made from its info: dimmed while the value is true, not while it is missing.
    MenuTestWorld world;
    // The attributes double as the view's info. They are copied because the class key is removed,
    // the class being given to makeWidget directly.
    Dictionary info = wrapped.attributes;
    info.remove(Value("nsClass"));
    auto view = smallwidgets::makeWidget<TNQXDisabledOpacityView>("TNQXDisabledOpacityView", info);
    // No value comes first, giving opacity 1, then true, giving 0.5. A view that dimmed whenever
    // the value was not false would fail at the first step.
    view->vlSetViewValue(std::nullopt);
    view->vlUpdateCustom();
    EXPECT_FLOAT_EQ(view->alphaValue(), 1);
    view->vlSetViewValue(Value(true));
    view->vlUpdateCustom();
    EXPECT_FLOAT_EQ(view->alphaValue(), 0.5);
}

TEST(QXMarkupNodeModifiers, HugAndStretchSetsTheHugFlagsAndKeepsOtherFlexEntries)
{
    // Each row pairs a node and the axes to edit with the complete flex dictionary expected
    // afterwards, untouched entries included.
    struct Row {
        const char* name;
        QXMarkupNode node;
        QXMarkupAxis axes;
        Dictionary flex;
    };
    QXMarkupNode bare;
    QXMarkupNode notADictionary;
    // Not a dictionary, so there is nothing to merge with: the result is built afresh with both
    // hug flags and a stretch of 1 on both axes.
    notADictionary.attributes.set("qxFlex", Value("flex"));
    QXMarkupNode withStretch;
    // "hugy" is false and stretch y is 0 beforehand; editing along x must leave both, so the
    // stretch ends as x = 1, y = 0.
    withStretch.attributes.set("qxFlex", Value(Dictionary {{"grow", 2.0}, {"hugy", false}, {"stretch", Dictionary {{"y", 0}}}}));
    const Row rows[] = {
        {"without a flex dictionary", bare, QXMarkupAxis::x, Dictionary {{"hugx", true}, {"stretch", Dictionary {{"x", 1}}}}},
        {"a flex entry of another kind", notADictionary, QXMarkupAxis::both,
            Dictionary {{"hugx", true}, {"hugy", true}, {"stretch", Dictionary {{"x", 1}, {"y", 1}}}}},
        {"existing entries stay", withStretch, QXMarkupAxis::x,
            Dictionary {{"grow", 2.0}, {"hugx", true}, {"hugy", false}, {"stretch", Dictionary {{"x", 1}, {"y", 0}}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The edit returns a new node and the row's own stays as it was.
        const QXMarkupNode edited = hugAndStretch(row.node, row.axes);
        ASSERT_TRUE(flexOf(edited));
        EXPECT_EQ(Value(*flexOf(edited)), Value(row.flex));
    }
}
