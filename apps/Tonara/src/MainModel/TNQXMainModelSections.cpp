// The main popover model's answers to the popover's controller as it sizes the three section lists.
#include "TNQXMainModel.h"

#include "QXListItemView.h"
#include "QXListScrollView.h"
#include "QXMotion.h"
#include "QXElement.h"
#include "RowRevealClipper.h"
#include "TNQXListView.h"
#include "TNQXSourceProjection.h"

// Sections are numbered 0 for system, 1 for applications and anything else for excluded. The
// height accessors below and popoverSectionOfSource use the same numbering, so they must change
// together.
bool TNQXMainModel::popoverSectionExpanded(int section)
{
    switch (section) {
    case 0:
        return systemExpanded();
    case 1:
        return applicationsExpanded();
    default:
        // An empty excluded list takes no part in any resize.
        return excludedExpanded() && !excludedSources().isEmpty();
    }
}

// An empty optional is passed on as it is, so the caller can tell a section with no stored height
// from one with a height of zero.
std::optional<CGFloat> TNQXMainModel::storedSectionHeight(int section) const
{
    return section == 0 ? deviceListHeight() : section == 1 ? applicationListHeight() : exclusionListHeight();
}

void TNQXMainModel::setStoredSectionHeight(int section, CGFloat height)
{
    if (section == 0)
        setDeviceListHeight(height);
    else if (section == 1)
        setApplicationListHeight(height);
    else
        setExclusionListHeight(height);
}

// For a scrolling list, the frame is only the visible part, so the document's height is used; any
// other view is taken to be as tall as its frame.
CGFloat TNQXMainModel::sectionListContentHeight(platform::appkit::View& list)
{
    if (auto* scroll = dynamic_cast<QXListScrollView*>(&list))
        return scroll->documentHeight();
    return list.frame().size.height;
}

// True while the list's reveal clipper is running or any row's element is still in motion. A view
// that isn't a QXListScrollView, or one without a document, counts as still.
bool TNQXMainModel::sectionListAnimating(platform::appkit::View& list)
{
    auto* scroll = dynamic_cast<QXListScrollView*>(&list);
    const auto document = scroll ? scroll->documentView() : nullptr;
    if (!document)
        return false;
    // Asks only for a clipper that already exists, so the query doesn't create one.
    if (auto* rows = dynamic_cast<TNQXListView*>(document.get()); rows && rows->revealClipperIfMade() && rows->revealClipperIfMade()->isRunning())
        return true;
    for (const auto& subview : document->subviews()) {
        if (!dynamic_cast<QXListItemView*>(subview.get()))
            continue;
        if (QXElement* element = vlHelperMaybe(*subview); element && element->motion().moving())
            return true;
    }
    return false;
}

// Does nothing for other kinds of view: the document pointer is then null, and dynamic_cast of a
// null pointer yields null.
void TNQXMainModel::placeSectionListRowsNow(platform::appkit::View& list)
{
    auto* scroll = dynamic_cast<QXListScrollView*>(&list);
    const auto document = scroll ? scroll->documentView() : nullptr;
    if (auto* rows = dynamic_cast<TNQXListView*>(document.get()))
        rows->placeRowsBuildingNow();
}

// Finds the row by object identity, not by equal content, so a different object describing the
// same source isn't found.
std::optional<int> TNQXMainModel::popoverSectionOfSource(const QXModelBase& source)
{
    // The array order is the section number: a match in applicationSources() returns 1. Were a
    // source in two lists, the lower section would win.
    TNQXSourceProjection* projections[] = {&systemSources(), &applicationSources(), &excludedSources()};
    for (int section = 0; section < 3; ++section) {
        for (const auto& row : projections[section]->rows()) {
            if (row.get() == &source)
                return section;
        }
    }
    return std::nullopt;
}
