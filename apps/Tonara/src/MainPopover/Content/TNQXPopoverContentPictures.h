// TNQXPopoverContentPictures: the whole main popover's content over a fixture of sources, for a person to look at:
// the system output, input and sound effects, three applications and an excluded one, in either width, with any of
// the sections collapsed.
#pragma once

// The model answers the keys the content binds as the main popover's model
// answers them, its rows those of TNQXSourceRowPicturesModel. The markup's
// classes must be installed first (the application's start-up step). Main
// thread.
//
//     TNQXPopoverContentPicturesModel::Options options {.expanded = true, .collapsed = {"excludedExpanded"}};
//     auto model = TNQXPopoverContentPicturesModel::make(options);
//     auto content = TNQXPopoverContentPictures::compiledContent();   // under WindowMode's width

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Foundation/Geometry.h"

#include "MarkupInfoValues.h"
#include "QXModelBase.h"
#include "TNQXSectionTexts.h"

class TNQXPopoverContentPicturesModel : public QXModelBase, public TNQXSectionRowsProviding {
public:
    struct Options {
        bool expanded = false;
        // The expanded keys of the sections shown collapsed ("systemExpanded", ...).
        std::set<std::string> collapsed;
        // The applications' sources hidden above their list, its tab showing.
        bool hiddenAbove = false;
    };
    static std::shared_ptr<TNQXPopoverContentPicturesModel> make(const Options& options);
    explicit TNQXPopoverContentPicturesModel(const Options& options);
    std::string className() const override { return "TNQXPopoverContentPicturesModel"; }

    std::vector<std::string> sectionRowDescriptions(std::string_view projectionKeyPath, size_t limit) const override;

private:
    std::map<std::string, std::shared_ptr<QXModelBase>, std::less<>> m_projections;
};

namespace TNQXPopoverContentPictures {

// The content tree compiled at the window mode's current width.
MarkupDictionary compiledContent();
// The body a popover of the content starts at, before its sections size it.
CGSize bodySize();

} // namespace TNQXPopoverContentPictures
