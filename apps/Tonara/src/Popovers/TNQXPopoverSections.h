// TNQXPopoverSections: what the main popover's controller asks of the three sections it sizes: whether each is
// expanded, the heights the user gave them, and the rows of their lists.
#pragma once

// The main popover model answers (it knows the sections and their lists,
// which sit above this layer); the controller finds it as its model. A
// section is 0 system, 1 applications, 2 excluded. Main thread.

#include <optional>

#include "platform/AppKit/View.h"
#include "platform/Foundation/Geometry.h"

class QXModelBase;

class TNQXPopoverSections {
public:
    virtual ~TNQXPopoverSections() = default;

    // System and applications as their flags say; the excluded section only while it also has a row.
    virtual bool popoverSectionExpanded(int section) = 0;
    // The excluded section's own flag, with or without rows: a stored height is given to its list even while empty.
    virtual bool popoverExcludedSectionFlag() const = 0;
    // The height the user gave a section, the part above its list included; none until one is given.
    virtual std::optional<CGFloat> storedSectionHeight(int section) const = 0;
    // Kept and written to the defaults; the model's observers hear of it.
    virtual void setStoredSectionHeight(int section, CGFloat height) = 0;
    // The height of every row of a section's list (`list` is the list's scroll view).
    virtual CGFloat sectionListContentHeight(platform::appkit::View& list) = 0;
    // Rows of the list still glide or are uncovered: its height is not settled yet.
    virtual bool sectionListAnimating(platform::appkit::View& list) = 0;
    // The list's rows placed at once, unanimated, so that a reveal asked for scrolls now.
    virtual void placeSectionListRowsNow(platform::appkit::View& list) = 0;
    // The first section whose rows hold `source`, in the order system, applications, excluded; none when none does.
    virtual std::optional<int> popoverSectionOfSource(const QXModelBase& source) = 0;
};
