// TNQXPopoverContentPictures: the fixture's sections and the content it is drawn with.
#include "TNQXPopoverContentPictures.h"

#include "QXKeyValue.h"
#include "TNQXPopoverContentMarkup.h"
#include "TNQXSourceRowPictures.h"
#include "WindowMode.h"

using platform::observation::AnyValue;

namespace {

using RowKind = TNQXSourceRowPicturesModel::Kind;
using Rows = std::vector<std::shared_ptr<QXModelBase>>;

// Just a starting height; bodySize() takes the width from the window mode instead.
constexpr CGFloat kBodyHeight = 560;

// One section's rows under "rows", as the main model's projections hold them.
class SectionRows : public QXModelBase {
public:
    explicit SectionRows(std::vector<RowKind> kinds)
    {
        setRegisteringClass("TNQXPopoverContentPicturesRows");
        for (RowKind kind : kinds)
            rows.push_back(std::make_shared<TNQXSourceRowPicturesModel>(kind));
        // The getter captures `this`, so a copied SectionRows would answer with the first object's
        // rows. The model holds these objects by shared_ptr and does not copy them.
        registerKey("rows", [this] { return AnyValue(rows); });
    }
    std::string className() const override { return "TNQXPopoverContentPicturesRows"; }
    Rows rows;
};

} // namespace

std::shared_ptr<TNQXPopoverContentPicturesModel> TNQXPopoverContentPicturesModel::make(const Options& options)
{
    return std::make_shared<TNQXPopoverContentPicturesModel>(options);
}

TNQXPopoverContentPicturesModel::TNQXPopoverContentPicturesModel(const Options& options)
{
    setRegisteringClass("TNQXPopoverContentPicturesModel");
    // The number of rows in each section is repeated in giveListsTheirRowsHeight(): three, three
    // and one. Adding a row here without changing the count there leaves that list too short for
    // its rows.
    m_projections["systemSources"] = std::make_shared<SectionRows>(std::vector {RowKind::output, RowKind::input, RowKind::soundEffects});
    m_projections["applicationSources"] = std::make_shared<SectionRows>(std::vector {RowKind::application, RowKind::application, RowKind::application});
    m_projections["excludedSources"] = std::make_shared<SectionRows>(std::vector {RowKind::excludedApplication});
    // The comma expression gives the static a value, so the registration runs once, when the first
    // model is built, however many models follow.
    [[maybe_unused]] static const bool throughRows = (QXRegisterKeyPathOwner<SectionRows>(), true);
    // The pointer is cast to SectionRows before it goes into the AnyValue, so the value carries
    // the type registered just above and not the base class. The cast holds because m_projections
    // is filled with nothing else.
    for (const auto& [key, projection] : m_projections)
        registerKey(key, [rows = std::static_pointer_cast<SectionRows>(projection)] { return AnyValue(rows); });
    for (const char* key : {"systemExpanded", "applicationsExpanded", "excludedExpanded"}) {
        // Sections are expanded unless named: with collapsed = {"excludedExpanded"}, that key
        // answers false and the other two true. The answer is fixed when the model is built.
        const bool expanded = !options.collapsed.contains(key);
        registerKey(key, [expanded] { return AnyValue(expanded); });
    }
    const auto flag = [this](const char* key, bool value) { registerKey(key, [value] { return AnyValue(value); }); };
    flag("excludedVisible", true);
    flag("systemApplicationsResizeHandleVisible", true);
    flag("applicationsEmptyMessageVisible", false);
    flag("quickConfigManagerPresented", false);
    flag("saveQuickConfigPresented", false);
    flag("isPinned", false);
    // Answers the key and nothing more. The content's width comes from WindowMode, so the caller
    // has to set both to the same state for a consistent picture.
    flag("windowExpanded", options.expanded);
    flag("settingsMenuPresented", false);
    flag("updateAvailableVisible", false);
    registerKey("titleOffsetX", [] { return AnyValue(CGFloat(0)); });
    // The applications' sources scrolled out of sight above: the tab over their list shows their icons.
    for (const char* section : {"applications", "excluded"}) {
        for (const char* edge : {"HiddenAbove", "HiddenBelow"}) {
            // Makes four keys, such as "excludedHiddenBelow", each with a companion ending in
            // "Visible". With hiddenAbove set, "applicationsHiddenAbove" alone gets rows and a
            // true companion; the others answer an empty list and false.
            const std::string key = std::string(section) + edge;
            const bool shown = options.hiddenAbove && key == "applicationsHiddenAbove";
            Rows hidden;
            if (shown)
                hidden = static_cast<const SectionRows&>(*m_projections["applicationSources"]).rows;
            registerKey(key, [hidden] { return AnyValue(hidden); });
            registerKey(key + "Visible", [shown] { return AnyValue(shown); });
        }
    }
}

// Takes the projection's own key, such as "systemSources"; with ".rows" appended it would find
// nothing. An unknown key or a limit of 0 gives an empty list.
std::vector<std::string> TNQXPopoverContentPicturesModel::sectionRowDescriptions(std::string_view projectionKeyPath, size_t limit) const
{
    std::vector<std::string> names;
    const auto found = m_projections.find(projectionKeyPath);
    if (found == m_projections.end())
        return names;
    for (const auto& row : static_cast<const SectionRows&>(*found->second).rows) {
        if (names.size() >= limit)
            break;
        const AnyValue name = row->valueForKey("name");
        // A name that is not a string becomes an empty entry, so the result still lines up with
        // the rows.
        names.push_back(name.get<std::string>() ? *name.get<std::string>() : "");
    }
    return names;
}

namespace {

// The popover's controller gives each list the height its section keeps; here each list is as high as its rows.
void giveListsTheirRowsHeight(MarkupDictionary& info)
{
    static const std::map<std::string, int, std::less<>> rowsByList {
        {"systemSourceList", 3}, {"applicationsSourceList", 3}, {"excludedSourceList", 1}};
    if (const MarkupValue* name = info.find("qxViewName"); name && name->string()) {
        if (const auto rows = rowsByList.find(*name->string()); rows != rowsByList.end()) {
            const MarkupValue* flex = info.find("qxFlex");
            // Starts from a copy of the node's existing flex values, so just the vertical size
            // changes. Three rows of 40 give 120, one row 40.
            MarkupDictionary sized = flex && flex->dictionary() ? *flex->dictionary() : MarkupDictionary {};
            sized.set(platform::foundation::Value("sizey"), markupCGFloat(rows->second * TNQXPopoverContentMarkup::kItemHeight));
            info.set(platform::foundation::Value("qxFlex"), platform::foundation::Value(std::move(sized)));
        }
    }
    const MarkupValue* children = info.find("qxChildViews");
    if (!children || !children->array())
        return;
    // The children are read-only here, so they are copied into a new array, changed and put back.
    // Entries that are not dictionaries pass through in their places. The array is stored after
    // the loop, since storing it earlier would replace the one being read.
    platform::foundation::Array placed;
    for (const auto& child : *children->array()) {
        if (const MarkupDictionary* dictionary = child.dictionary()) {
            MarkupDictionary changed = *dictionary;
            giveListsTheirRowsHeight(changed);
            placed.append(platform::foundation::Value(std::move(changed)));
        } else {
            placed.append(child);
        }
    }
    info.set(platform::foundation::Value("qxChildViews"), platform::foundation::Value(std::move(placed)));
}

} // namespace

namespace TNQXPopoverContentPictures {

MarkupDictionary compiledContent()
{
    MarkupDictionary content = QXMarkupNode::singleRoot(TNQXPopoverContentMarkup::makePopoverContentMarkup()).compileInfo();
    // Works on the compiled dictionary and not on the markup nodes, so makePopoverContentMarkup()
    // needs no special case for pictures.
    giveListsTheirRowsHeight(content);
    return content;
}

CGSize bodySize()
{
    // The same sum as the root's width in makePopoverContentMarkup(), so the body and the content
    // agree as long as the window mode does not change between the two calls.
    return CGSizeMake(WindowMode::shared().currentWidth() + TNQXPopoverContentMarkup::kRootWidthExtra, kBodyHeight);
}

} // namespace TNQXPopoverContentPictures
