// TNQXSectionShellMarkup: the header strip, the body, the resize handle and the list item of a section card.
#include "TNQXSectionShellMarkup.h"

#include "platform/CoreGraphics/FontWeights.h"

#include "QXClasses.h"
#include "QXMarkupLabel.h"
#include "TNQXHiddenSourceTabsMarkup.h"
#include "TNQXMainModel.h"
#include "TNQXSourceRowMarkup.h"

using platform::foundation::Value;

namespace {

constexpr int64_t kDenyHitTestWithSubtree = 2;

QXMarkupNode centredOverlay(std::vector<QXMarkupNode> nodes)
{
    return QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return nodes; });
}

// Stretched both ways over the list it shares an overlay with, and kept out of hit testing so that
// it does not take the pointer from that list. It shows while the model's key is true.
QXMarkupNode emptyStateMessage(const std::string& message, const std::string& key)
{
    QXMarkupNode label = QXMarkupLabel::textStyle(QXMarkupLabel::label(message), QXMarkupColor::catalog("secondaryContent"),
        QXMarkupHAlign::Centre, QXMarkupVAlign::Centre, 4, std::nullopt, 13, platform::graphics::kFontWeightRegular);
    label = label.attribute("qxFontLocked", true).attribute("qxForegroundStyleLocked", true).inlineMarkup();
    return label.stretch(QXMarkupAxis::both)
        .attribute("qxDenyHitTest", markupInteger(kDenyHitTestWithSubtree))
        .showOnKey(key)
        .axTitle(message);
}

} // namespace

namespace TNQXSectionShellMarkup {

QXMarkupNode makeSectionHeaderMarkup(const TNQXSectionHeader& section, std::string_view viewName)
{
    QXMarkupNode header = centredOverlay(TNQXSectionHeaderMarkup::makeSectionHeaderRowMarkup(section));
    header = header.size(std::nullopt, kHeaderHeight).stretch(QXMarkupAxis::x).attribute("qxViewName", Value(std::string(viewName)));
    const QXMarkupNode background = makeToggleOnDoubleClickMarkup(section.expandedKey);
    // The toggling area goes in as the header's background, behind the row's own controls.
    return header.rowBackground([&] { return std::vector {background}; });
}

QXMarkupNode makeToggleOnDoubleClickMarkup(std::string_view key)
{
    QXMarkupNode area = QXMarkupNode::view().attribute("qxDenyHitTest", markupInteger(kDenyHitTestWithSubtree));
    // The action outlives this call, so it keeps its own string; the string_view's characters may
    // be gone by the time it runs.
    area = area.actionButton([key = std::string(key)](const auto&) { toggleMainModelFlag(key); });
    return area.tabStop(false).attribute("axIsIgnored", true);
}

void toggleMainModelFlag(std::string_view name)
{
    TNQXMainModel& model = TNQXMainModel::sharedForMarkup();
    const std::string key(name);
    const platform::observation::AnyValue old = model.valueForKey(key);
    // A value that is missing or not a bool counts as unset and becomes true; otherwise true
    // becomes false and false true. The write goes through the model's key, not through the
    // markup.
    const bool* flag = old.get<bool>();
    (void)model.setValueForKey(platform::observation::AnyValue(flag ? !*flag : true), key);
}

QXMarkupNode makeExcludedNoteMarkup()
{
    QXMarkupNode note = QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(8)}}, "x", {},
        QXMarkupNode::alignEach(TNQXSectionHeaderMarkup::makeExcludedNoteContentMarkup(), "y", -1));
    // flex() is edited as a local copy, so the insets take effect once withFlex() puts it back.
    MarkupDictionary flex = note.flex();
    QXMarkupNode::insets(flex, 10, 5, 10, 10);
    note = note.withFlex(std::move(flex)).stretch(QXMarkupAxis::x);
    return note.accessibilityElement(QXMarkupAccessibilityChildren::Contain)
        .attribute("axIsIgnored", false)
        .axTitle("Excluded Applications note");
}

// These nodes end up in one centred overlay. The list comes first, so the tabs and the empty
// message, added after it, lie over it. A body with no hidden-source section and no message yields
// the list alone.
std::vector<QXMarkupNode> makeSectionListAreaMarkup(const SectionBody& body)
{
    std::vector<QXMarkupNode> area {body.list.stretch(QXMarkupAxis::x)};
    if (body.hiddenSourceSection != TNQXHiddenSourceSection::None)
        area.push_back(TNQXHiddenSourceTabsMarkup::makeHiddenSourceTabsMarkup(body.hiddenSourceSection));
    if (body.messageKey && body.message)
        area.push_back(emptyStateMessage(*body.message, *body.messageKey));
    return area;
}

std::vector<QXMarkupNode> makeSectionBodyMarkup(const SectionBody& body)
{
    std::vector<QXMarkupNode> nodes;
    // The note stays outside the overlay, as a node before it, so the tabs and the empty message
    // are placed against the list and not against note and list together.
    if (body.showsNote)
        nodes.push_back(makeExcludedNoteMarkup());
    nodes.push_back(centredOverlay(makeSectionListAreaMarkup(body)).stretch(QXMarkupAxis::x));
    return nodes;
}

QXMarkupNode makeSectionResizeHandleMarkup(int index, std::string_view visibleKey)
{
    QXMarkupNode handle = QXMarkupNode::drawView();
    handle.attributes.set(Value("nsClass"), Value(QXClass("TNQXSectionResizeHandleView")));
    handle.generatedNameStem = "sectionResizeHandle";
    // The index tells the dragger which pair of neighbouring cards it resizes: 0 for the first and
    // second, 1 for the second and third. It has to match the handle's place in the section stack.
    handle = handle.attribute("qxSectionResizePair", markupInteger(index)).dragger(QXClass("TNQXSectionResizeDragger"));
    return handle.size(std::nullopt, kResizeHandleHeight)
        .stretch(QXMarkupAxis::x)
        .attribute("axIsIgnored", true)
        .showOnKey(visibleKey);
}

// The row template for all three section lists. Since it is compiled once under a shared name, it
// must not depend on the section it is built for.
std::vector<QXMarkupNode> makeSectionListItemMarkup()
{
    return {TNQXSourceRowMarkup::body()};
}

} // namespace TNQXSectionShellMarkup
