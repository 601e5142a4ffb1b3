// TNQXHPEQBrowserRowModel, TNQXHPEQBrowserSourceModel and TNQXHPEQBrowserFooterModel: the headphone profile
// browser's rows (provider, measurement set, headphone), their root, and the state of its footer's buttons.
#pragma once

// A row matches a filter text when its title, or that of a row above it,
// contains the trimmed text, case ignored (accents count). Provider and
// version rows open and close in the browser's scope; a headphone row is
// chosen by selecting it. Main thread.
//
//     auto row = TNQXHPEQBrowserRowModel::create("HD 600", TNQXHPEQBrowserRowModel::kProfileKind, profile, browser);

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QXFilterMatching.h"
#include "QXListModelProtocols.h"
#include "QXModelObject.h"
#include "QXModelTree.h"
#include "QXModelUpdating.h"

class HPEQProfile;
class TNQXHPEQBrowserModel;

class TNQXHPEQBrowserRowModel : public QXModelTree,
                                public QXFilterMatching,
                                public QXListItemHeightProviding,
                                public QXListKeyboardDisclosing,
                                public QXTypeSelectable,
                                public TNQXAccessibilityRowDescribing {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static constexpr const char* kManufacturerKind = "Manufacturer";
    static constexpr const char* kVersionKind = "Version";
    static constexpr const char* kProfileKind = "Profile";
    static constexpr double kRowHeight = 22;

    static std::shared_ptr<TNQXHPEQBrowserRowModel> create(std::string title, std::string kind,
        std::shared_ptr<HPEQProfile> profile, const std::shared_ptr<TNQXHPEQBrowserModel>& browser);
    TNQXHPEQBrowserRowModel(PassKey, std::string title, std::string kind, std::shared_ptr<HPEQProfile> profile,
        const std::shared_ptr<TNQXHPEQBrowserModel>& browser);
    std::string className() const override { return "TNQXHPEQBrowserRowModel"; }

    std::shared_ptr<TNQXHPEQBrowserModel> browser() const { return m_browser.lock(); }
    const std::shared_ptr<HPEQProfile>& profile() const { return m_profile; }
    std::string title() const { return m_title.get(); }
    std::string kind() const { return m_kind.get(); }
    bool isHeadphone() const { return m_profile != nullptr; }
    bool manufacturerIndentVisible() const { return m_manufacturerIndentVisible; }
    bool versionIndentVisible() const { return m_versionIndentVisible; }
    bool profileIndentVisible() const { return m_profileIndentVisible; }
    // Whether this headphone's profile is the one the browser has chosen.
    bool profileSelectionVisible() const;

    const std::vector<std::shared_ptr<TNQXHPEQBrowserRowModel>>& childRows() const { return m_childRows; }
    void setChildRows(std::vector<std::shared_ptr<TNQXHPEQBrowserRowModel>> rows);

    bool matchesFilterText(const std::string& text) const override;
    CGFloat qxListItemHeight() const override { return kRowHeight; }
    std::optional<std::string> qxTypeSelectLabel() const override { return title(); }
    // Headphone rows: the title; the others add ", expanded" or ", collapsed".
    std::optional<std::string> accessibilityRowLabel() const override;
    // Headphone rows: "Selected" or "Not selected"; none for the others.
    std::optional<std::string> accessibilityRowValue() const override;

    // A press: a headphone becomes the only selection (and, with VoiceOver, is kept at once); the others open or close.
    void activate();
    std::shared_ptr<QXModelBase> qxListDiscloseWithExpand(bool expand) override;
    // The list's double click: a headphone row keeps its profile (the browser commits); no other row does anything.
    void setDoubleClick(bool doubleClick);

private:
    void announceExpansion() const;

    std::weak_ptr<TNQXHPEQBrowserModel> m_browser;
    std::shared_ptr<HPEQProfile> m_profile;
    QXModelUpdating<std::string> m_title;
    QXModelUpdating<std::string> m_kind;
    bool m_manufacturerIndentVisible = false;
    bool m_versionIndentVisible = false;
    bool m_profileIndentVisible = false;
    std::vector<std::shared_ptr<TNQXHPEQBrowserRowModel>> m_childRows;
    mutable std::optional<std::pair<std::string, bool>> m_filterMatch;
};

// The root of one catalogue's rows: the provider rows.
class TNQXHPEQBrowserSourceModel : public QXModelTree {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static std::shared_ptr<TNQXHPEQBrowserSourceModel> create(std::vector<std::shared_ptr<TNQXHPEQBrowserRowModel>> providerRows);
    explicit TNQXHPEQBrowserSourceModel(PassKey) { }
    std::string className() const override { return "TNQXHPEQBrowserSourceModel"; }
    const std::vector<std::shared_ptr<TNQXHPEQBrowserRowModel>>& providerRows() const { return m_providerRows; }

private:
    std::vector<std::shared_ptr<TNQXHPEQBrowserRowModel>> m_providerRows;
};

class TNQXHPEQBrowserFooterModel : public QXModelObject {
public:
    TNQXHPEQBrowserFooterModel();
    std::string className() const override { return "TNQXHPEQBrowserFooterModel"; }
    // True while there is nothing to keep: until a headphone is chosen in a visit.
    bool commitDisabled() const { return m_commitDisabled.get(); }
    void setCommitDisabled(bool disabled) { m_commitDisabled.set(disabled, *this); }

private:
    QXModelUpdating<bool> m_commitDisabled{true};
};
