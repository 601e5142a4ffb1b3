// MarkupAccessibilityTrees: sample host trees of markup views and the element tree assistive technologies read of
// each, printed one element a line (role, texts, value, actions), children indented.
#include "MarkupAccessibilityTrees.h"

#include <cstdio>

#include "QXBuilderButtonView.h"
#include "QXInfo.h"
#include "QXMarkupAccessibilityActionList.h"
#include "QXMarkupAccessibilityHostView.h"
#include "QXVoiceOverHooks.h"
#include "platform/AppKit/Window.h"

namespace {

using platform::appkit::AccessibilityObject;
using platform::appkit::View;
using platform::foundation::Dictionary;
using platform::foundation::Value;

// Builds a view of type T at a fixed 80 by 20 frame and only then hands it the info, so the info
// is applied to a complete object that a shared_ptr already owns.
template<typename T>
std::shared_ptr<T> made(Dictionary info)
{
    auto view = std::make_shared<T>(CGRectMake(0, 0, 80, 20));
    (void)view->vlSetInfo(QXInfo::infoWithDictionary(Value(std::move(info))));
    return view;
}

// The dictionary is taken by value, and the two keys are set after the caller's own, so `mode` and
// the not-ignored flag win over entries of the same name. hostOf("combine") therefore carries just
// these two keys.
std::shared_ptr<QXMarkupAccessibilityHostView> hostOf(const char* mode, Dictionary info = {})
{
    info.set(Value("axChildren"), Value(mode));
    info.set(Value("axIsIgnored"), Value(false));
    return made<QXMarkupAccessibilityHostView>(std::move(info));
}

// Sets the accessibility properties directly on a plain QXView instead of going through an info
// dictionary as made() does. With no value given, printElement can leave the value field out of
// the line.
std::shared_ptr<QXView> text(const char* title, std::optional<Value> value = std::nullopt, const char* role = "AXStaticText")
{
    auto view = std::make_shared<QXView>(CGRectMake(0, 0, 80, 20));
    view->setAccessibilityElement(true);
    view->setAccessibilityTitle(std::string(title));
    view->setAccessibilityValue(std::move(value));
    view->setAccessibilityRole(role);
    return view;
}

// Puts the three child modes in one tree: the row contains its children, the level host combines a
// checkbox and a slider, and the output host ignores its pop-up button. Comparing their printed
// lines shows what each mode does to the children.
std::shared_ptr<QXMarkupAccessibilityHostView> sourceRow()
{
    auto row = hostOf("contain", {{"axRole", Value(platform::appkit::kAccessibilityGroupRole)}, {"axTitle", Value("Music")}});
    auto level = hostOf("combine");
    level->addSubview(made<QXBuilderButtonView>({{"qxButtonType", Value("checkbox")}, {"axTitle", Value("Mute")}}));
    level->addSubview(text("Volume", Value("50%"), platform::appkit::kAccessibilitySliderRole));
    row->addSubview(level);
    // The host has a press action of its own. Its block is empty because the sample is only
    // printed, never pressed.
    auto output = hostOf("ignore", {{"axPressAction", Value(QXBuilderAction::initWithViewBlock([](const auto&) { }))}});
    output->addSubview(made<QXBuilderButtonView>(
        {{"axRole", Value(platform::appkit::kAccessibilityPopUpButtonRole)}, {"axTitle", Value("\u201cSpeakers\u201d, output")}}));
    row->addSubview(output);
    // A button holding another control is no element: the row offers it as an action.
    auto reset = made<QXBuilderButtonView>({{"qxToolTip", Value("Reset to Defaults")}});
    reset->addSubview(made<QXBuilderButtonView>({{"qxButtonType", Value("checkbox")}, {"axTitle", Value("Bypass")}}));
    row->addSubview(reset);
    return row;
}

// The selected state is given as the numbers 1 and 0, not as strings, so shown() prints these
// through description().
std::shared_ptr<QXMarkupAccessibilityHostView> tabs()
{
    auto group = hostOf("contain", {{"axRole", Value(platform::appkit::kAccessibilityTabGroupRole)}});
    group->addSubview(text("Output", Value(1), platform::appkit::kAccessibilityRadioButtonRole));
    group->addSubview(text("Input", Value(0), platform::appkit::kAccessibilityRadioButtonRole));
    return group;
}

// The test for a wrapped element comes first, so a value that refers to another element prints as
// that element's title in angle brackets, or its role when it has no title. A string such as 50%
// prints as it stands.
std::string shown(const std::optional<Value>& value)
{
    if (!value)
        return "";
    if (auto element = platform::appkit::AccessibilityElementValue::fromValue(*value))
        return "<" + element->accessibilityTitle().value_or(element->accessibilityRole()) + ">";
    return value->isString() ? *value->string() : value->description();
}

// Writes the parent's line before going into its children, so the output reads depth first. An
// element titled Volume with the string value 50% at depth 2 gives four spaces, its role, then
// title="Volume" value="50%".
void printElement(AccessibilityObject& element, int depth)
{
    // The depth must be zero or more: a negative one would become a huge length in the cast to
    // size_t.
    std::string line(size_t(depth) * 2, ' ');
    line += element.accessibilityRole().empty() ? "(no role)" : element.accessibilityRole();
    // An absent text adds nothing, while a present but empty one prints as name="", so the two can
    // be told apart in the output.
    auto field = [&](const char* name, const std::optional<std::string>& text) {
        if (text)
            line += std::string(" ") + name + "=\"" + *text + "\"";
    };
    field("title", element.accessibilityTitle());
    field("label", element.accessibilityLabel());
    if (auto value = element.accessibilityValue())
        field("value", shown(value));
    field("help", element.accessibilityHelp());
    field("description", element.accessibilityRoleDescription());
    if (auto actions = element.accessibilityCustomActions()) {
        line += " actions=[";
        for (size_t index = 0; index < actions->size(); ++index)
            line += std::string(index ? ", " : "") + "\"" + (*actions)[index]->name() + "\"";
        line += "]";
    }
    std::printf("%s\n", line.c_str());
    // value_or turns an absent child list into an empty one and returns it by value, so the loop
    // keeps the list alive while the recursion runs.
    for (const auto& child : element.accessibilityChildren().value_or(platform::appkit::AccessibilityElements{}))
        printElement(*child, depth + 1);
}

} // namespace

void printAccessibilityTree(AccessibilityObject& element, int depth)
{
    printElement(element, depth);
}

void printMarkupAccessibilityTrees()
{
    // Both hooks go in before the initialisers below build the sample views and before any element
    // is asked for its actions. Keep the array after them.
    installCustomActionsHook();
    installVoiceOverActionHooks();
    const std::pair<const char*, std::shared_ptr<QXMarkupAccessibilityHostView>> trees[] = {
        {"source row", sourceRow()},
        {"tab group", tabs()},
    };
    for (const auto& [name, tree] : trees) {
        std::printf("%s:\n", name);
        printElement(*tree, 1);
    }
}
