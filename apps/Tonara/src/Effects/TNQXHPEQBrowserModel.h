// TNQXHPEQBrowserModel: the headphone profile browser of one headphone EQ effect: the catalogue as a searchable
// tree of rows, a chosen headphone previewed on the effect at once, kept as a preset with commit or undone with cancel.
#pragma once

// The effect owns one browser for its life. A visit runs from beginFor() to
// the first of commit(), cancel() and handleDisappear(): it reads the
// catalogue (loading, then the rows, all closed, or a status text), and
// every headphone chosen meanwhile is applied to the effect. Commit stores a
// copy of the chosen profile in the effect's preset group; cancel puts the
// effect's node back to its archive from the visit's start. A catalogue read
// that completes after its visit ended is dropped; within a visit the read
// that completes last gives the rows. The list's selection is the browser
// scope's. Main thread.
//
//     effect->openProfileBrowser();            // beginFor(effect), and the sheet shows
//     browser->setSearchText("600");
//     browser->selectFirstProfile();           // previews the first headphone shown
//     browser->commit();

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QXModelObject.h"
#include "QXModelObserver.h"
#include "QXModelUpdating.h"
#include "TNHeadphoneEQCatalogue.h"
#include "TNQXHPEQSearchField.h"
#include "TNQXHPEQBrowserRowModel.h"

class QXModelFilter;
class QXScope;
class TNHeadphoneEQModel;

class TNQXHPEQBrowserModel : public QXModelObject, public TNQXHPEQSearchTarget, private QXModelObserver {
public:
    static constexpr const char* kLoadingMessage = "Loading headphone profiles…";
    static constexpr const char* kLoadFailedMessage = "Unable to load headphone profiles.";
    static constexpr const char* kNoProfilesMessage = "No headphone profiles found.";
    static constexpr const char* kNoMatchesMessage = "No matching headphone profiles.";

    TNQXHPEQBrowserModel();
    ~TNQXHPEQBrowserModel() override;
    std::string className() const override { return "TNQXHPEQBrowserModel"; }

    // Where a visit's catalogue comes from: retrieveHPEQCatalogue unless replaced.
    using CatalogueReader = std::function<void(HPEQCatalogueCompletion completion)>;
    void setCatalogueReader(CatalogueReader reader) { m_catalogueReader = std::move(reader); }

    const std::shared_ptr<QXModelFilter>& itemsFilter() const { return m_itemsFilter; }
    // The rows shown now, in list order.
    std::vector<std::shared_ptr<QXModelBase>> visibleModels() const;
    const std::shared_ptr<TNQXHPEQBrowserFooterModel>& footer() const { return m_footer; }
    const std::shared_ptr<TNQXHPEQBrowserSourceModel>& source() const { return m_source; }
    std::shared_ptr<QXScope> scope() const;
    // The headphone row of a profile (by uid), none when the rows hold none.
    std::shared_ptr<TNQXHPEQBrowserRowModel> rowForProfile(const std::string& profileUID) const;

    std::string searchText() const { return m_searchText.get(); }
    void setSearchText(std::string text);
    bool loading() const { return m_loading.get(); }
    std::string statusMessage() const { return m_statusMessage.get(); }
    std::string selectedProfileName() const { return m_selectedProfileName.get(); }
    bool searchFocused() const { return m_searchFocused.get(); }
    void setSearchFocused(bool focused) { m_searchFocused.set(focused, *this); }

    std::shared_ptr<TNHeadphoneEQModel> owner() const { return m_owner.lock(); }
    void setOwner(std::weak_ptr<TNHeadphoneEQModel> owner) { m_owner = std::move(owner); }
    std::shared_ptr<TNHeadphoneEQModel> effect() const { return m_effect.lock(); }
    // The profile chosen in this visit, or the one in effect when it began.
    const std::shared_ptr<HPEQProfile>& selectedProfile() const { return m_selectedProfile; }
    // The effect's current preset when the visit began, when that was a profile.
    const std::shared_ptr<HPEQProfile>& profileAtOpen() const { return m_originalProfile; }
    const std::optional<platform::foundation::Dictionary>& archiveAtOpen() const { return m_archiveAtOpen; }
    bool didFinish() const { return m_didFinish; }
    int beginCount() const { return m_beginCount; }
    // Whether the visit still waits for a catalogue read.
    bool retrievingCatalogue() const { return m_pendingReads > 0 && !m_didFinish; }

    void beginFor(const std::shared_ptr<TNHeadphoneEQModel>& effect);
    // Applies the profile's file to the effect as a preview; an unreadable file goes to the error window and changes nothing.
    void select(const std::shared_ptr<HPEQProfile>& profile);
    void commit();
    void cancel();
    void handleDisappear() { cancel(); }
    // Selects and reveals the first headphone shown (else the first row shown); whether one was.
    bool selectFirstProfile() override;

private:
    void modelDidChange(QXModelBase& model) override;
    void readCatalogue();
    void catalogueRead(int visitGeneration, platform::Result<platform::foundation::Value> catalogue);
    void buildRows(const std::vector<HPEQProvider>& providers);
    void updateStatusMessage(bool hasVisibleRows);
    void markSelectedProfile(const std::shared_ptr<HPEQProfile>& profile);
    void applyToEffect(const platform::foundation::Dictionary& profileSettings);
    void restoreStateAtOpen();
    void finish();
    void setLoading(bool loading) { m_loading.set(loading, *this); }
    void setStatusMessage(std::string message);

    std::shared_ptr<QXModelFilter> m_itemsFilter;
    std::shared_ptr<TNQXHPEQBrowserFooterModel> m_footer;
    std::shared_ptr<TNQXHPEQBrowserSourceModel> m_source;
    std::shared_ptr<QXModelBase> m_observedSelection;
    std::map<std::string, std::shared_ptr<TNQXHPEQBrowserRowModel>> m_profileRows;
    QXModelUpdating<std::string> m_searchText{std::string()};
    QXModelUpdating<bool> m_loading{false};
    QXModelUpdating<std::string> m_statusMessage{std::string()};
    QXModelUpdating<std::string> m_selectedProfileName{std::string()};
    QXModelUpdating<bool> m_searchFocused{false};
    std::weak_ptr<TNHeadphoneEQModel> m_effect;
    std::weak_ptr<TNHeadphoneEQModel> m_owner;
    std::shared_ptr<HPEQProfile> m_selectedProfile;
    platform::foundation::Dictionary m_originalSettings;
    std::shared_ptr<HPEQProfile> m_originalProfile;
    std::optional<platform::foundation::Dictionary> m_archiveAtOpen;
    CatalogueReader m_catalogueReader;
    bool m_isRestoringSelection = false;
    bool m_didFinish = true;
    int m_beginCount = 0;
    // Counts the visits ended: a read started before the latest end belongs to a visit that is over.
    int m_visitGeneration = 0;
    int m_pendingReads = 0;
};
