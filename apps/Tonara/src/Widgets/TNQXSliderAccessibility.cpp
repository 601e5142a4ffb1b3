// TNQXSliderAccessibility: the five replacements and their pairing on the slider's class.
#include "TNQXSliderAccessibility.h"

#include <mutex>
#include <optional>
#include <regex>

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/View.h"
#include "platform/ObjectRuntime/MemberTable.h"

#include "QXClassMembers.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXView.h"
#include "TNSwizzleScan.h"

using platform::appkit::View;
using platform::runtime::Implementation;
using platform::runtime::MemberTable;
using Text = std::optional<std::string>;

namespace {

// What `view`'s class answers under `selector`: inside a replacement, its
// own name reaches the member it displaced.
Text send(const View& view, const char* selector)
{
    // Looked up by the view's own class name at every call.
    auto cls = QXClass(view.className());
    if (!cls)
        return std::nullopt;
    // A class without the member answers none, just as a member with nothing to say does, so
    // callers handle one case.
    auto member = MemberTable::function<QXAccessibilityTextMember>(*cls, selector);
    return member ? member(view) : std::nullopt;
}

// Keeps the displaced member's answer when it has one and otherwise uses the platform's
// description of the slider role.
Text replacementRoleDescription(const View& view)
{
    // Asked under the replacement's name, which after the pairing leads to the displaced member.
    // Asking under the standard name would lead back into this function.
    if (auto standard = send(view, "vlSliderAccessibilityRoleDescription"))
        return standard;
    return platform::appkit::accessibilityRoleDescription(
        platform::appkit::kAccessibilitySliderRole, std::nullopt);
}

Text replacementValueDescription(const View& view)
{
    // None stays none; only a text that exists is trimmed and spaced.
    auto standard = send(view, "vlSliderAccessibilityValueDescription");
    if (!standard)
        return std::nullopt;
    return spacedDecibelText(*standard);
}

// Falls back to the displaced title when there is no label. With no label and the title "Volume",
// this answers "Volume" and replacementTitle() answers none, so the text is given once; with both
// present each keeps its own.
Text replacementLabel(const View& view)
{
    if (auto label = send(view, "vlSliderAccessibilityLabel"))
        return label;
    return send(view, "vlSliderAccessibilityTitle");
}

Text replacementTitle(const View& view)
{
    // Without a label the title has moved into it.
    if (!send(view, "vlSliderAccessibilityLabel"))
        return std::nullopt;
    return send(view, "vlSliderAccessibilityTitle");
}

// Unlike the other four, this never asks the displaced member: the help comes from the element
// alone, and a view without one has none.
Text replacementHelp(const View& view)
{
    // The lookup takes a mutable view, hence the cast; the element is only read here.
    QXElement* helper = vlHelperMaybe(const_cast<View&>(view));
    return helper ? helper->axHelp() : std::nullopt;
}

} // namespace

// "6dB" becomes "6 dB". "6 dB" stays as it is, since the digit must touch the unit, and so does
// "6dBx", since the unit must end at a word boundary.
std::string spacedDecibelText(std::string_view text)
{
    const char* spaces = " \t\n\r\f\v";
    const size_t first = text.find_first_not_of(spaces);
    // Text of white space alone ends here; substr() below would throw for a start of npos.
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(spaces);
    // Compiled on the first call and kept for the life of the process.
    static const auto& decibels = *new const std::regex(R"((\d)dB\b)");
    return std::regex_replace(std::string(text.substr(first, last - first + 1)), decibels, "$1 dB");
}

void installSliderAccessibilitySwizzles()
{
    // The class must be known by now: without it nothing is installed, and vlDoSwizzle() does not
    // try a second time.
    auto cls = QXClass("QXSliderView");
    if (!cls)
        return;
    using Replacement = Text (*)(const View&);
    // Matched to kPairs by index, so both lists must keep the same length and order.
    const Replacement replacements[] = {replacementValueDescription, replacementLabel, replacementTitle,
        replacementHelp, replacementRoleDescription};
    for (size_t i = 0; i < std::size(TNQXSliderAccessibility::kPairs); ++i) {
        const char* standard = TNQXSliderAccessibility::kPairs[i][0];
        const char* replacement = TNQXSliderAccessibility::kPairs[i][1];
        // The category's own member, as a category adds it to the class.
        if (!MemberTable::defines(*cls, replacement))
            MemberTable::define(*cls, replacement,
                Implementation::make<QXAccessibilityTextMember>(replacements[i], kQXObjectMemberTypes));
        // Both are fetched before the table changes. Once the replacement has been added under the
        // standard name, a lookup there would no longer find the inherited member that has to be
        // kept.
        auto original = MemberTable::implementation(*cls, standard);
        auto added = MemberTable::implementation(*cls, replacement);
        if (!original || !added)
            continue;
        if (!MemberTable::defines(*cls, standard)) {
            // Inherited only: the replacement goes over it, the inherited one under the replacement's name.
            MemberTable::add(*cls, standard, added);
            MemberTable::define(*cls, replacement, original);
        } else {
            MemberTable::exchange(*cls, standard, *cls, replacement);
        }
    }
}

void TNQXSliderAccessibility::vlDoSwizzle()
{
    // A second run would find both names defined on the class and exchange them back, undoing the
    // pairing, so the guard is needed for more than speed.
    static std::once_flag installed;
    std::call_once(installed, [] { installSliderAccessibilitySwizzles(); });
}

void TNQXRegisterSliderAccessibility()
{
    // Only hands the scan a closure; the class's table is untouched until the closure runs.
    registerSwizzlingCategory(
        "QXSliderView(VLSliderAccessibility)", [] { TNQXSliderAccessibility::vlDoSwizzle(); });
}
