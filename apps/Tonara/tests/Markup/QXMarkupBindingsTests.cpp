// QXMarkupBindingsTests: script bindings' shapes, the getter of a constant text, the conversions of bound values,
// and bound attributes of real views following their model and written by an edit.
#include "QXMarkupJSBinding.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"

#include "QXBindingValue.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXMarkupLabel.h"
#include "QXMarkupNode.h"
#include "QXModelTree.h"
#include "QXObjectFromInfo.h"
#include "QXScriptContext.h"
#include "QXView.h"

using platform::foundation::Array;
using platform::foundation::Value;

namespace {

// Model for the bound views and getters. The key callbacks capture `this`, so an instance must
// stay where it was built: a copy's callbacks would still read and write the first object. The
// tests hold it through a shared_ptr.
class Channel : public QXModelTree {
public:
    Channel()
    {
        setRegisteringClass("Channel");
        // Registered with a getter alone, so the key can be read by scripts but has no way to be
        // written.
        registerKey("name", [this] { return platform::observation::AnyValue(name); });
        registerKey("level", [this] { return platform::observation::AnyValue(level); },
            [this](const platform::observation::AnyValue& value) {
                // Yields null when the value holds something other than a double. Then `level`
                // keeps its old number and the callback returns false, telling the caller that the
                // write was refused.
                const auto* number = value.get<double>();
                if (number)
                    level = *number;
                return number != nullptr;
            });
    }
    std::string name = "Speakers";
    double level = 0.5;
};

// Returns the shared pointer itself, which lets the tests ask whether two bindings hold the same
// function object and not just functions with equal source.
std::shared_ptr<QXScriptFunction> functionOf(const Value& value)
{
    return value.objectAs<QXScriptFunction>();
}

// Takes a node along the whole path to a live view: compiled info, QXInfo, then the object made
// from it. On failure it records a non-fatal error and returns null, so callers must check the
// pointer before use.
std::shared_ptr<QXView> viewOf(const QXMarkupNode& node)
{
    // Has to run before the info is turned into an object, so that this class name resolves here
    // to a plain QXView.
    QXRegisterInfoClass("TNQXLabelView", [] { return std::make_shared<QXView>(); });
    auto made = vlObjectFromInfo<QXView>(QXInfo::infoWithDictionary(Value(node.compileInfo())), "QXView");
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().message);
    return made.ok() ? *made : nullptr;
}

// Wraps a binding as an attribute value. Without a setter the binding is read-only.
Value bound(std::string_view getter, std::optional<std::string_view> setter = std::nullopt)
{
    return Value(std::make_shared<QXMarkupJSBinding>(getter, setter));
}

} // namespace

TEST(QXMarkupBindings, AScriptBindingIsItsGetterOrAGetSetPairThatCopiesShare)
{
    // Declared first so that it is destroyed last, after the bindings and functions of this test.
    platform::testing::World world;
    const QXMarkupJSBinding getterOnly("return 1;");
    ASSERT_TRUE(functionOf(getterOnly.boundValue()));

    const QXMarkupJSBinding twoWay("return 1;", "return;");
    const Value pair = twoWay.boundValue();
    ASSERT_TRUE(pair.dictionary());
    EXPECT_EQ(pair.dictionary()->size(), 2u);
    // The lookup comes before the dereference in the same condition, so a missing key fails the
    // assertion and does not crash.
    ASSERT_TRUE(pair.find("get") && functionOf(*pair.find("get")));
    ASSERT_TRUE(pair.find("set") && functionOf(*pair.find("set")));
    EXPECT_NE(functionOf(*pair.find("get")), functionOf(*pair.find("set")));

    // Copying must share the compiled functions and not compile the bodies again, hence the
    // comparison of pointers.
    const QXMarkupJSBinding copy = twoWay;
    EXPECT_EQ(functionOf(*copy.boundValue().find("get")), functionOf(*pair.find("get")));
    // Each binding made defines its functions again.
    EXPECT_NE(functionOf(QXMarkupJSBinding("return 1;").boundValue()), functionOf(getterOnly.boundValue()));

    // A node stores the bound value itself in its info.
    const auto info = QXMarkupLabel::label("x").attribute("axValueKeyPath", Value(std::make_shared<QXMarkupJSBinding>(twoWay))).compileInfo();
    ASSERT_TRUE(info.find("axValueKeyPath"));
    // Identity has to survive a copy of the binding, its storage as an attribute and compileInfo:
    // the info still holds the very function that `pair` holds.
    EXPECT_EQ(functionOf(*info.find("axValueKeyPath")->find("get")), functionOf(*pair.find("get")));
}

// EXPECT_DEATH runs its block in a child process and matches the pattern against what that process
// writes to stderr. The World is created inside the block, so it belongs to the child.
TEST(QXMarkupBindingsDeathTest, ABodyOfOursThatDoesNotCompileStopsTheProcess)
{
    EXPECT_DEATH(
        {
            platform::testing::World world;
            QXMarkupJSBinding("return (;");
        },
        "qxMarkupGetter does not compile");
    // The getter here is valid, so the process must get past it and stop at the setter; the name
    // in the message tells the two apart.
    EXPECT_DEATH(
        {
            platform::testing::World world;
            QXMarkupJSBinding("return 1;", "value = ;");
        },
        "qxMarkupSetter does not compile");
}

// Turns each text into a script body, compiles it and runs it, so an escaping mistake shows up as
// a compile failure, a thrown error or a changed answer.
TEST(QXMarkupBindings, AConstantTextsGetterCompilesAndAnswersTheTextItself)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        std::string text;
        std::string answer;
    };
    // These are characters that could end or break a string literal if copied in raw. In the
    // script-looking row an unescaped quote would close the literal and let the throw run. In the
    // last row the bad bytes give up the whole text: the readable part before them is gone from
    // the answer too.
    const Row rows[] = {
        {"quotes", "say \"hi\" 'there'", "say \"hi\" 'there'"},
        {"backslashes and a slash", "C:\\dir\\ a/b", "C:\\dir\\ a/b"},
        {"a line break", "two\nlines", "two\nlines"},
        {"the line separator", "Desk\xE2\x80\xA8Speakers", "Desk\xE2\x80\xA8Speakers"},
        {"the paragraph separator", "Desk\xE2\x80\xA9Speakers", "Desk\xE2\x80\xA9Speakers"},
        {"an emoji beyond the first plane", "Jo's \xF0\x9F\x8E\xA7", "Jo's \xF0\x9F\x8E\xA7"},
        {"script-looking text stays text", "\"; throw 1; \"", "\"; throw 1; \""},
        {"an unpaired surrogate gives the empty text", "AirPods \xED\xA0\xBD", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string body = QXMarkupConstantTextGetterBody(row.text);
        // rfind with position 0 can match at the start alone, so this means "begins with" and does
        // not search the rest of the body.
        EXPECT_EQ(body.rfind("return ", 0), 0u);
        auto getter = functionOf(QXMarkupJSBinding(body).boundValue());
        // The call takes a model, though a constant body never reads it; a fresh Channel will do.
        auto answer = getter->callWithModel(std::make_shared<Channel>());
        ASSERT_TRUE(answer.ok()) << answer.error().message;
        EXPECT_EQ(**answer, Value(row.answer));
    }
    // Pins the exact form for plain text, with double quotes and a closing semicolon; the rows
    // above check only the start and the answer.
    EXPECT_EQ(QXMarkupConstantTextGetterBody("a"), "return \"a\";");
}

TEST(QXMarkupBindings, ValuesConvertWithinTheirKindOnly)
{
    // Made for the bridge.
    EXPECT_EQ(QXBindingValue<bool>::bindingValue(true), Value(true));
    EXPECT_EQ(QXBindingValue<double>::bindingValue(0.5).doubleValue(), 0.5);
    EXPECT_EQ(QXBindingValue<std::vector<std::string>>::bindingValue({"b", "a"}), Value(Array{Value("b"), Value("a")}));
    EXPECT_EQ(QXBindingValue<std::string>::bindingValue("x"), Value("x"));

    // One input and what each of the four target types makes of it. An empty optional means the
    // conversion is refused, which differs from an answer of false, 0 or an empty text.
    struct Row {
        const char* name;
        std::optional<Value> object;
        std::optional<bool> truth;
        std::optional<double> real;
        std::optional<std::string> text;
        std::optional<std::vector<std::string>> texts;
    };
    // Numbers and Booleans pass into each other: 0.5 is true because it is not zero, and true
    // reads as 1.0. Texts never cross over, so "1" is no number and 1 is no text. A list converts
    // completely or not at all: "a" followed by the number 1 gives nothing, not a list holding
    // just "a". Null behaves like an absent value.
    const Row rows[] = {
        {"absent", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"the number 0", Value(0), false, 0.0, std::nullopt, std::nullopt},
        {"the number 1", Value(1), true, 1.0, std::nullopt, std::nullopt},
        {"the number 0.5", Value(0.5), true, 0.5, std::nullopt, std::nullopt},
        {"a Boolean number", Value(true), true, 1.0, std::nullopt, std::nullopt},
        {"a text of a number is no number", Value("1"), std::nullopt, std::nullopt, "1", std::nullopt},
        {"a text of a truth value is none", Value("YES"), std::nullopt, std::nullopt, "YES", std::nullopt},
        {"a list of texts", Value(Array{Value("a"), Value("b")}), std::nullopt, std::nullopt, std::nullopt,
            std::vector<std::string>{"a", "b"}},
        {"a list holding a number fails whole", Value(Array{Value("a"), Value(1)}), std::nullopt, std::nullopt,
            std::nullopt, std::nullopt},
        {"null", Value(), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    // Each value is tried against all four types, so a row proves its refusals as well as its
    // conversions.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QXBindingValue<bool>::fromBindingValue(row.object), row.truth);
        EXPECT_EQ(QXBindingValue<double>::fromBindingValue(row.object), row.real);
        EXPECT_EQ(QXBindingValue<std::string>::fromBindingValue(row.object), row.text);
        EXPECT_EQ(QXBindingValue<std::vector<std::string>>::fromBindingValue(row.object), row.texts);
    }
}

TEST(QXMarkupBindings, AViewsBoundAttributesFollowItsModelAndAnEditWritesThroughTheSetter)
{
    platform::testing::World world;
    // The script joins both keys into one text, 'Speakers' + ' ' + 0.5 giving "Speakers 0.5", so a
    // change to either key must show in this one value.
    const QXMarkupNode label = QXMarkupLabel::label("")
                                   .attribute("qxValueKey", bound("return model.valueForKey('name') + ' ' + model.valueForKey('level');"))
                                   .attribute("axTitle", Value())
                                   .attribute("axTitleKeyPath", bound("return 'Volume of ' + model.valueForKey('name');"));
    // The slider shows percent while the model keeps a fraction, so getter and setter must be
    // inverses: 0.5 is shown as 50, and an edit to 25 stores 0.25. Changing one factor alone would
    // make the value jump after an edit.
    const QXMarkupNode slider = QXMarkupLabel::label("").attribute("qxValueKey",
        bound("return model.valueForKey('level') * 100;", "model.setValueForKey(value / 100, 'level');"));
    // One model for both views; that is what lets an edit in the slider be seen in the label.
    auto channel = std::make_shared<Channel>();
    auto labelView = viewOf(label);
    auto sliderView = viewOf(slider);
    ASSERT_TRUE(labelView && sliderView);
    // The bound values are checked only after this, since the getters need a model to read from.
    vlAttachViewsToModel(*labelView, channel);
    vlAttachViewsToModel(*sliderView, channel);
    EXPECT_EQ(labelView->vlViewValue(), Value("Speakers 0.5"));
    EXPECT_EQ(labelView->vlHelper().axTitle(), "Volume of Speakers");
    EXPECT_EQ(sliderView->vlViewValue(), Value(50));

    // Assigning the field tells nobody, so modelChanged must follow before the views can be
    // expected to show the new name.
    channel->name = "Headphones";
    channel->modelChanged();
    EXPECT_EQ(labelView->vlViewValue(), Value("Headphones 0.5"));
    EXPECT_EQ(labelView->vlHelper().axTitle(), "Volume of Headphones");

    // The edit reaches the model through the setter, and every view bound to it follows.
    ASSERT_TRUE(sliderView->vlHelper().editModelValue(Value(25), true));
    // The test does not call modelChanged after the edit: the slider and the label have to refresh
    // because of the edit itself.
    EXPECT_EQ(channel->level, 0.25);
    EXPECT_EQ(sliderView->vlViewValue(), Value(25));
    EXPECT_EQ(labelView->vlViewValue(), Value("Headphones 0.25"));
    // A getter alone is read-only.
    EXPECT_FALSE(labelView->vlHelper().editModelValue(Value("x"), true));
    // The refused edit must leave no trace in the model, besides returning false.
    EXPECT_EQ(channel->name, "Headphones");
}
