// TNQXExcludedApplications: the settings window's list of the applications the engine leaves alone: one row per
// excluded application, kept in display-name order, following the engine's set.
#pragma once

// The engine's set has no order; the list is rebuilt in the localised
// standard order of the display names (App 2 before App 10), names that
// compare equal in the order the set gave them. A sync keeps the rows that
// stay (their identity, selection and icon) and drops the uids of the rows
// that go from the selection. Main thread.
//
//     tree->syncWith(TNAudioExclusions::shared().exclusions());
//     for (const auto& row : tree->rows()) std::puts(row->name().c_str());

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/SymbolImage.h"


#include "QXModelTree.h"
#include "TNAudioExclusions.h"

class TNQXExcludedApplicationRowModel : public QXModelTree {
public:
    // Rows are made only for a reference.
    static std::shared_ptr<TNQXExcludedApplicationRowModel> initWithReference(TNAudioApplicationReference reference);
    std::string className() const override { return "TNQXExcludedApplicationRowModel"; }

    const TNAudioApplicationReference& reference() const { return m_reference; }
    // The generic application symbol: references carry no icon pixels here.
    const std::shared_ptr<const platform::appkit::SymbolImage>& iconImage() const { return m_iconImage; }
    // The display name, "" when the reference has none.
    std::string name() const;
    bool selected() const { return isSelected(); }
    std::vector<std::string> styles() const override;
    // The icon made again.
    void sync();

    struct PassKey {
        explicit PassKey() = default;
    };
    TNQXExcludedApplicationRowModel(PassKey, TNAudioApplicationReference reference);

private:
    void registerKeys();

    const TNAudioApplicationReference m_reference;
    std::shared_ptr<const platform::appkit::SymbolImage> m_iconImage;
};

class TNQXExcludedApplicationsTree : public QXModelTree {
public:
    TNQXExcludedApplicationsTree();
    std::string className() const override { return "TNQXExcludedApplicationsTree"; }

    std::vector<std::shared_ptr<TNQXExcludedApplicationRowModel>> rows() const;
    void syncWith(const TNAudioApplicationSet& exclusions);
};

// The references in the list's order: by display name, localised standard comparison, ties in the given order.
std::vector<TNAudioApplicationReference> excludedApplicationsInDisplayOrder(const TNAudioApplicationSet& exclusions);
