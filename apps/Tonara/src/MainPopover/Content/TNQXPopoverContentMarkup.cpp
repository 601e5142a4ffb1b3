// TNQXPopoverContentMarkup: the root stack, the section stack with its cards and handles, the section lists, the
// footer and the material.
#include "TNQXPopoverContentMarkup.h"

#include <set>

#include "platform/AppKit/ContentType.h"

#include "QXClasses.h"
#include "QXListDropRegistration.h"
#include "QXInfo.h"
#include "QXMarkupEdgeSet.h"
#include "QXMarkupNodeValue.h"
#include "TNAppModelSource.h"
#include "TNQXCardMarkup.h"
#include "TNQXFavoritesFooterMarkup.h"
#include "TNDropPayloads.h"
#include "TNQXFooterSheets.h"
#include "TNQXMainModel.h"
#include "TNQXMaterialContainerView.h"
#include "TNQXTitleBarMarkup.h"
#include "TNRunEnvironment.h"
#include "WindowMode.h"
#include "platform/Foundation/Check.h"

using platform::foundation::Value;

namespace {

// Returns the token by which a list's markup refers to its importer. The importer runs when
// something is dropped, long after this call has returned, so `excluded` is captured by value; the
// model is looked up at that time too.
std::string listImporterFor(bool excluded)
{
    return QXListDropRegistration::addImporter([excluded](const QXListDropRegistration::Providers& providers) {
        QXListDropRegistration::Models imported;
        for (auto& source : TNQXMainModel::sharedForMarkup().importApplicationsFrom(providers, excluded))
            imported.push_back(std::move(source));
        return imported;
    });
}

// The rows' template, compiled once and registered by name, the lists naming it: a source row inside the
// popover's markup would nest deeper than the markup may.
void useRegisteredItemTemplate(MarkupDictionary& list)
{
    static constexpr const char* kName = "TNQXSourceListItem";
    // The lambda runs for the first list alone and registers that list's template. Later lists are
    // not checked or compiled here, which holds together because makeSectionListMarkup() gives all
    // of them the same item markup. A section with its own row design would need a name of its
    // own.
    static const bool registered = [&list] {
        const MarkupValue* item = list.find("qxListItemView");
        const QXMarkupNode* node = item ? QXMarkupNodeValue::nodeIn(*item) : nullptr;
        platform::check(node != nullptr, "a section list without its row template");
        MarkupDictionary entry;
        entry.set(Value(kName), Value(node->compileInfo()));
        const auto merged = QXInfo::mergeInfoDictionary(Value(std::move(entry)));
        platform::check(merged.ok(), "the source rows' template is refused by the registry");
        return true;
    }();
    (void)registered;
    // Done for each list, not just the first, because every list arrives with its full template
    // inline. The replacement dictionary carries nothing but the registered name.
    list.set(Value("qxListItemView"), Value(MarkupDictionary {{"+", Value(kName)}}));
}

// A sheet of the footer whose content is compiled once and registered under `name`, for the same reason.
QXMarkupNode registeredSheet(const char* presentedKey, const char* name, const std::function<std::vector<QXMarkupNode>()>& content)
{
    // Names already handed to the registry. `content` is called once per name, so rebuilding the
    // popover for a new width reuses the sheet compiled the first time, and its markup must not
    // depend on anything that changes between builds.
    static std::set<std::string, std::less<>> registered;
    if (!registered.contains(name)) {
        MarkupDictionary entry;
        entry.set(Value(name), Value(QXMarkupNode::singleRoot(content()).compileInfo()));
        const auto merged = QXInfo::mergeInfoDictionary(Value(std::move(entry)));
        platform::check(merged.ok(), "a footer sheet's markup is refused by the registry");
        registered.insert(name);
    }
    // The sheet is made with empty content just to get its node and presentation key. The inline
    // content entry is then removed, leaving the registered name as the sole source of content.
    QXMarkupNode sheet = QXMarkupNode::sheet(presentedKey, std::nullopt, [] { return std::vector<QXMarkupNode> {}; }).front();
    sheet.attributes.remove(Value("qxPresentationContent"));
    return sheet.attribute("qxPresentationContentName", Value(name)).anchored();
}

} // namespace

// The fields left at their defaults matter: no drops, so the list neither reorders nor gets an
// importer; no hidden-source tabs; no empty message; and no shown key, so the card is not tied to
// a visibility flag.
TNQXPopoverSection TNQXPopoverSection::system()
{
    TNQXPopoverSection section;
    section.rowsKeyPath = "systemSources.rows";
    section.listViewName = "systemSourceList";
    section.dropContext = "devices";
    section.header = TNQXSectionHeader::system();
    section.headerViewName = "systemSourceHeader";
    return section;
}

TNQXPopoverSection TNQXPopoverSection::applications()
{
    TNQXPopoverSection section;
    section.rowsKeyPath = "applicationSources.rows";
    section.listViewName = "applicationsSourceList";
    section.dropContext = "applications";
    section.drops = Drops::IntoApplications;
    section.header = TNQXSectionHeader::applications();
    section.headerViewName = "applicationsSourceHeader";
    section.hiddenSourceSection = TNQXHiddenSourceSection::Applications;
    // The key and the text belong together: makeSectionListAreaMarkup() adds the message when both
    // are set and ignores either one alone.
    section.messageKey = "applicationsEmptyMessageVisible";
    section.message = TNQXPopoverContentMarkup::applicationsEmptyMessage();
    return section;
}

TNQXPopoverSection TNQXPopoverSection::excluded()
{
    TNQXPopoverSection section;
    section.rowsKeyPath = "excludedSources.rows";
    section.listViewName = "excludedSourceList";
    section.dropContext = "excluded";
    section.drops = Drops::IntoExcluded;
    section.header = TNQXSectionHeader::excluded();
    section.headerViewName = "excludedSourceHeader";
    section.hiddenSourceSection = TNQXHiddenSourceSection::Excluded;
    section.showsNote = true;
    // The resize handle above this card is bound to the same key in makeSectionStackMarkup(), so
    // the card and its handle come and go together.
    section.shownKey = "excludedVisible";
    return section;
}

namespace TNQXPopoverContentMarkup {

std::string applicationsEmptyMessage()
{
    // The emphasis is inline markup with its attributes as JSON, which is why emptyStateMessage()
    // turns on inlineMarkup() for the label. The raw string spares the JSON's quotes from
    // escaping.
    return std::string("Add your first source by clicking ") + "<boldWeight:" + R"({"qxFontWeight":"bold"})" + ">"
        + "\u2018Add Favorite\u2019" + "</boldWeight>" + ".";
}

// Builds the list in two stages: selection, delete key, row template and accessibility for all
// sections, then reordering and drop import for those that take drops.
QXMarkupNode makeSectionListMarkup(const TNQXPopoverSection& section)
{
    QXMarkupNode list = QXMarkupNode::list(section.rowsKeyPath, true, false, QXClass("TNQXSourceListView"),
        QXClass("QXListAccessibilityRowView"), kItemHeight, 0, 0, 0, [] { return TNQXSectionShellMarkup::makeSectionListItemMarkup(); });
    list = list.attribute("qxViewName", Value(section.listViewName)).scrollIndicatorInsets(QXMarkupEdgeSet::bottom, 10);
    if (isRunningForPreviews())
        list = list.hug(QXMarkupAxis::y);
    list = list.configureDocumentList(&QXMarkupNode::listItemFocusFollowsSelection)
               .listItemSelectable(2)
               .configureDocumentList(&QXMarkupNode::listItemSelectionFollowsFirstResponder)
               .configureDocumentList([](MarkupDictionary& document) { document.set(Value("qxDeleteKey"), Value("deleteSelectedSource")); })
               .configureDocumentList(&useRegisteredItemTemplate)
               .scrollingListDropContext(section.dropContext)
               .axTitle(TNQXSectionHeaderMarkup::sectionAccessibilityTitle(section.header.title))
               .attribute("axIsIgnored", false);
    // Returning before listImporterFor() also keeps a list without drops from registering an
    // importer that nothing would refer to.
    if (section.drops == TNQXPopoverSection::Drops::None)
        return list;
    list = list.reorderableList(false, {kApplicationContentType});
    const std::string token = listImporterFor(section.drops == TNQXPopoverSection::Drops::IntoExcluded);
    // Dropped files are accepted for import as well as the application type, while reordering
    // above is limited to the application type.
    return list.scrollingListDropImport({platform::appkit::ContentType::kFileURL, kApplicationContentType}, token);
}

// Turns a recipe into a card: the header strip, then a body made of the optional note, the list,
// its tabs and its empty message. The expanded key comes from the header's own data, so header and
// card follow the same flag.
QXMarkupNode makeSectionCardMarkup(const TNQXPopoverSection& section)
{
    const QXMarkupNode header = TNQXSectionShellMarkup::makeSectionHeaderMarkup(section.header, section.headerViewName);
    TNQXSectionShellMarkup::SectionBody body;
    body.showsNote = section.showsNote;
    body.list = makeSectionListMarkup(section);
    body.hiddenSourceSection = section.hiddenSourceSection;
    body.messageKey = section.messageKey;
    body.message = section.message;
    // Both lambdas capture locals by reference, so they may be called during sourceSectionCard()
    // but must not be kept beyond this function.
    QXMarkupNode card = TNQXCardMarkup::sourceSectionCard(section.header.expandedKey, [&] { return std::vector {header}; },
        [&] { return TNQXSectionShellMarkup::makeSectionBodyMarkup(body); }, kCardCornerRadius);
    card = card.stretch(QXMarkupAxis::x);
    return section.shownKey ? card.showOnKey(*section.shownKey) : card;
}

QXMarkupNode makeSectionStackMarkup()
{
    QXMarkupNode stack = QXMarkupNode::drawView();
    stack.attributes.set(Value("nsClass"), Value(QXClass("TNQXSectionStackLayoutView")));
    stack.generatedNameStem = "sectionStack";
    // Order matters: a handle's number is the position of the card above it. Handle 0 sits between
    // System and Applications, handle 1 between Applications and Excluded. Inserting a card means
    // renumbering the handles and checking their visibility keys.
    stack.children = {
        makeSectionCardMarkup(TNQXPopoverSection::system()),
        TNQXSectionShellMarkup::makeSectionResizeHandleMarkup(0, "systemApplicationsResizeHandleVisible"),
        makeSectionCardMarkup(TNQXPopoverSection::applications()),
        TNQXSectionShellMarkup::makeSectionResizeHandleMarkup(1, "excludedVisible"),
        makeSectionCardMarkup(TNQXPopoverSection::excluded()),
    };
    return stack.customLayout(true).stretch(QXMarkupAxis::x);
}

QXMarkupNode makePopoverFooterMarkup()
{
    QXMarkupNode row = QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(6)}}, "x", {}, makeFavoritesFooterMarkup());
    row = row.size(std::nullopt, kFooterHeight).paddingUniform(10).stretch(QXMarkupAxis::x).attribute("qxViewName", Value("popoverFooter"));
    // The sheets are children of the footer row, added after its visible contents. Each is bound
    // to a model flag of its own, and the two registration names must differ, or the second sheet
    // would get the first one's content.
    row.children.push_back(registeredSheet("quickConfigManagerPresented", "TNQXQuickConfigManagerSheet", makeQuickConfigManagerSheetMarkup));
    row.children.push_back(registeredSheet("saveQuickConfigPresented", "TNQXSaveQuickConfigSheet", makeSaveQuickConfigSheetMarkup));
    return row.attribute("qxPinnedToWindowBottom", true);
}

std::vector<QXMarkupNode> makeMaterialBackgroundMarkup()
{
    // Registration comes before the node that names the class, so the name is known by the time
    // the markup is rendered.
    TNQXRegisterMaterialContainerView();
    QXMarkupNode material;
    material.attributes = QXMarkupNode::infoAttributes({});
    material.attributes.set(Value("nsClass"), Value(QXClass("TNQXMaterialContainerView")));
    material.generatedNameStem = "materialBackground";
    material.children = {QXMarkupNode::view()};
    material = QXMarkupNodeMaterial(material, "thick", "behindWindow", "active").roundedBackground(kCardCornerRadius);
    return {material.attribute("qxWantsLayer", true)};
}

std::vector<QXMarkupNode> makePopoverContentChildren()
{
    return {TNQXTitleBarMarkup::makeTitleBarAreaMarkup(), makeSectionStackMarkup(), makePopoverFooterMarkup()};
}

std::vector<QXMarkupNode> makePopoverContentMarkup()
{
    QXMarkupNode root = QXMarkupNode::stack("vstack", "top", MarkupDictionary {{"h", markupCGFloat(0)}}, "y", {}, makePopoverContentChildren());
    // The extra 20 equals the uniform padding of 10 on the left and on the right. With a window
    // mode width of 676, the root is 696 wide.
    root = root.paddingUniform(10).size(WindowMode::shared().currentWidth() + kRootWidthExtra, std::nullopt).stretch(QXMarkupAxis::x);
    const std::vector<QXMarkupNode> material = makeMaterialBackgroundMarkup();
    return {root.rowBackground([&] { return material; })};
}

} // namespace TNQXPopoverContentMarkup
