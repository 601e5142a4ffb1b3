// TNQXMainModel: the one model behind the main popover: its three sections and their expansion, the heights the
// user gave the lists, the width and the alert column, the Vedid Uvazod sheets, the undo and volume keys.
#pragma once

// One per process (sharedForMarkup()), made on first use and never
// released. The sources, Vedid Uvazods and selection live in the models
// list; the model adds what exists only for the popover. Made, it installs
// its answers in the layers below it: the effect editors' opener, the
// popovers' undo keys and the section handles' activity. The popover
// controller attaches itself as presenter. Under a design-time preview the
// model shows sample content in a source list of its own and never touches
// the models list or its file. Main thread.
//
//     auto& model = TNQXMainModel::sharedForMarkup();
//     model.setWindowExpanded(true);   // "Expanded", the rows refreshed between the presenter's two calls
//     model.setDeleteSelectedSource(true);

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/Geometry.h"

#include "QXModelBase.h"
#include "QXModelObserver.h"
#include "QXModelUpdating.h"
#include "SourceRowsSignature.h"
#include "TNQXMainModelPresenter.h"
#include "TNQXPopoverSections.h"
#include "TNQXSectionResizing.h"

class ModelsList;
class QXSelection;
class SourceList;
class TNEffectModel;
class TNModelSource;
class TNQXPresetManagerModel;
class TNQXSourceProjection;
class TNSourceAlertScan;

namespace platform::appkit {
class ItemProvider;
}
namespace platform::observation {
class NotificationCenter;
}

// The volume command of a key: a signed step of volume, or the mute toggle.
struct TNQXVolumeKeyCommand {
    enum class Kind { Step, ToggleMute };
    Kind kind = Kind::Step;
    double step = 0;
    friend bool operator==(const TNQXVolumeKeyCommand&, const TNQXVolumeKeyCommand&) = default;
};

class MWApplicationReference;
class TNAppModelSource;
class TNQXMainModel : public QXModelBase, public QXModelObserver, public TNQXPopoverSections {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static constexpr const char* kDeviceListHeightKey = "deviceListHeight";
    static constexpr const char* kApplicationListHeightKey = "applicationListHeight";
    static constexpr const char* kExclusionListHeightKey = "exclusionListHeight";
    static constexpr double kUndoVolumeSmoothing = 0.5;
    static constexpr double kCommandAnnouncementDelay = 0.1;
    static constexpr double kSheetAnnouncementDelay = 0.7;
    static constexpr double kManagerReleaseDelay = 1.0;

    // The shared model; under a preview, with its sample content.
    static TNQXMainModel& sharedForMarkup();
    static TNQXMainModel* sharedForMarkupIfAvailable();
    // Whether the process runs under a design-time preview (the run environment's flag, read once).
    static bool isPreviewMode();

    // A model over `models` (the shared one is over ModelsList::shared()), or without one over an empty source
    // list of its own, filled with the sample content when `preview`. Installs the answers below it, and unless
    // `preview` the key-down monitor and the VoiceOver expansion.
    static std::shared_ptr<TNQXMainModel> make(std::shared_ptr<ModelsList> models, bool preview = false);
    TNQXMainModel(PassKey, std::shared_ptr<ModelsList> models, std::shared_ptr<SourceList> sources, bool preview);
    ~TNQXMainModel() override;
    std::string className() const override { return "TNQXMainModel"; }

    const std::shared_ptr<ModelsList>& models() const { return m_models; }
    const std::shared_ptr<SourceList>& sourceList() const { return m_sources; }
    std::shared_ptr<QXSelection> selection() const;
    bool isPreview() const { return m_preview; }
    // The local key-down monitor of the other windows' Command-digit rows; none under a preview.
    bool hasCommandNumberMonitor() const { return m_commandNumberMonitor != nullptr; }

    // The sections, made on first read.
    TNQXSourceProjection& systemSources();
    TNQXSourceProjection& applicationSources();
    TNQXSourceProjection& excludedSources();

    // Expansion: a set stores, notifies on a change, and writes the preference every time.
    bool systemExpanded() const { return m_systemExpanded.get(); }
    void setSystemExpanded(bool expanded);
    bool applicationsExpanded() const { return m_applicationsExpanded.get(); }
    void setApplicationsExpanded(bool expanded);
    bool excludedExpanded() const { return m_excludedExpanded.get(); }
    void setExcludedExpanded(bool expanded);

    // The list heights the user gave: read when finite and above 0; none removes the key.
    std::optional<CGFloat> deviceListHeight() const { return m_deviceListHeight.get(); }
    void setDeviceListHeight(std::optional<CGFloat> height);
    std::optional<CGFloat> applicationListHeight() const { return m_applicationListHeight.get(); }
    void setApplicationListHeight(std::optional<CGFloat> height);
    std::optional<CGFloat> exclusionListHeight() const { return m_exclusionListHeight.get(); }
    void setExclusionListHeight(std::optional<CGFloat> height);
    // A stored height as the model reads it.
    static std::optional<CGFloat> storedListHeight(const char* key);

    // The sections as the popover's controller sizes them (TNQXMainModelSections.cpp).
    bool popoverSectionExpanded(int section) override;
    bool popoverExcludedSectionFlag() const override { return excludedExpanded(); }
    std::optional<CGFloat> storedSectionHeight(int section) const override;
    void setStoredSectionHeight(int section, CGFloat height) override;
    CGFloat sectionListContentHeight(platform::appkit::View& list) override;
    bool sectionListAnimating(platform::appkit::View& list) override;
    void placeSectionListRowsNow(platform::appkit::View& list) override;
    std::optional<int> popoverSectionOfSource(const QXModelBase& source) override;

    // The trigger the delete command binds to: back to false at once, then deleteSelectedSources().
    bool deleteSelectedSource() const { return m_deleteSelectedSource.get(); }
    void setDeleteSelectedSource(bool value);
    // Excluded applications end their exclusion, others lose their favourite and menu-bar item; then the
    // sources are pruned and the selection cleared. Nothing at all without a selected source.
    void deleteSelectedSources();

    // Computed on each read.
    bool systemColumnTitlesVisible() const;
    bool applicationsColumnTitlesVisible() const;
    bool alertColumnVisible() const;
    bool applicationsEmpty();
    bool applicationsEmptyMessageVisible();
    bool excludedVisible();
    // An earlier update check found a newer version: the application's version check answers through
    // updateAvailableProbe(), false until it is installed.
    bool updateAvailableVisible() const;
    static std::function<bool()>& updateAvailableProbe();
    CGFloat titleOffsetX() const { return updateAvailableVisible() ? -80 : 0; }
    bool isPinned() const;
    // Through the presenter, then modelChanged; nothing without one.
    void setIsPinned(bool pinned);

    bool windowExpanded() const;
    // A different value goes to WindowMode, the rows are refreshed for the width and "Expanded" or "Compact"
    // is announced; an equal one does nothing.
    void setWindowExpanded(bool expanded);
    // The rows refreshed for the popover's width, between the presenter's two calls; nothing when the width
    // is the one applied.
    void refreshRowsForWindowWidth();
    // One pass over the shown sources; WindowMode's alert flag written when it differs. True when it did.
    bool scanSourceAlerts();
    // modelChanged to every row of the three sections.
    void refreshSourceRows();
    CGFloat appliedSourceWidth() const { return m_appliedSourceWidth; }

    void setPresenter(std::weak_ptr<TNQXMainModelPresenter> presenter) { m_presenter = std::move(presenter); }
    // The popover controller attaching itself: the shared model's presenter now, or once the model is made.
    static void attachPresenter(std::weak_ptr<TNQXMainModelPresenter> presenter);
    std::shared_ptr<TNQXMainModelPresenter> presenter() const { return m_presenter.lock(); }

    // The sheets and their flags.
    bool settingsMenuPresented() const { return m_settingsMenuPresented.get(); }
    void setSettingsMenuPresented(bool presented) { m_settingsMenuPresented.set(presented, *this); }
    bool saveQuickConfigPresented() const { return m_saveQuickConfigPresented.get(); }
    void setSaveQuickConfigPresented(bool presented) { m_saveQuickConfigPresented.set(presented, *this); }
    bool quickConfigManagerPresented() const { return m_quickConfigManagerPresented.get(); }
    void setQuickConfigManagerPresented(bool presented) { m_quickConfigManagerPresented.set(presented, *this); }
    const std::shared_ptr<TNQXPresetManagerModel>& quickConfigManagerModel() const { return m_quickConfigManagerModel; }
    int64_t quickConfigSpinToken() const { return m_quickConfigSpinToken.get(); }
    bool quickConfigSpinIsSave() const { return m_quickConfigSpinIsSave; }
    // The selected Vedid Uvazod takes the current settings; nothing without one.
    void saveCurrentQuickConfig();
    // The "Create New Config" sheet with an empty name; its commit adds a Vedid Uvazod of the name typed.
    void saveQuickConfigAs();
    void dismissSaveQuickConfig() { setSaveQuickConfigPresented(false); }
    // The manager presented over the Vedid Uvazods, or synchronised when it shows already.
    void manageQuickConfigs();
    // The manager hidden; its model released a second later unless replaced or shown again meanwhile.
    void dismissQuickConfigManager();

    // Command-Z and Shift-Command-Z of `window`: true when taken (also when nothing could be undone: a beep).
    bool handleUndoKey(const platform::appkit::Event& event, platform::appkit::Window& window);
    // The popover's keyboard commands (TNQXMainModelKeyboard.cpp): true when the key was taken. Nothing while
    // the key is another window's, a sheet shows or a text object, a slider or a segment control keeps it.
    bool handleKeyDown(const platform::appkit::Event& event, platform::appkit::Window& window);
    // The volume command of a key-down with Command held and Control not held.
    static std::optional<TNQXVolumeKeyCommand> volumeKeyCommand(const platform::appkit::Event& event);
    // The effects' names as one subject ("Equalizer", "3 effects").
    static std::string effectsAnnouncementSubject(const std::vector<std::shared_ptr<TNEffectModel>>& effects);

    // Hidden rows of the applications (false) or excluded (true) list, as the views report them.
    void setHiddenSources(const std::vector<std::shared_ptr<TNModelSource>>& above,
        const std::vector<std::shared_ptr<TNModelSource>>& below, bool excluded);
    std::vector<std::shared_ptr<TNModelSource>> hiddenSources(bool excluded, bool above) const;
    bool hiddenSourcesVisible(bool excluded, bool above) const;
    // The hidden row next to the visible part (the last above, the first below), revealed; nothing without one.
    void revealNearestHiddenSource(bool excluded, bool above);
    // Selected alone and revealed, the section lists placing their rows at once.
    void revealHiddenSource(const std::shared_ptr<TNModelSource>& source);

    // What the arrow keys walk: the sources of the expanded sections (the excluded ones only while playing),
    // else the applications' and the excluded rows; and the same with each source's visible effects after it.
    std::vector<std::shared_ptr<TNModelSource>> navigableSources();
    static std::vector<std::shared_ptr<QXModelBase>> navigationRows(const std::vector<std::shared_ptr<TNModelSource>>& sources);
    // The selected sources (their own row or one of their effects selected), in the source list's order.
    std::vector<std::shared_ptr<TNModelSource>> selectedSources() const;
    // Row 0 is the first system row, 1 to 9 the shown applications: its section expanded, it selected alone and
    // revealed; false past the end.
    bool selectRow(size_t number);
    // The next source or visible effect after the anchor whose label the typed text finds, selected alone.
    bool typeSelect(const std::string& text);
    // What the commands act on and do, each over the sources or effects given.
    std::vector<std::shared_ptr<TNModelSource>> volumeTargets(const std::vector<std::shared_ptr<TNModelSource>>& sources);
    static std::vector<std::shared_ptr<TNModelSource>> sourcesWithSelectedEffects(const std::vector<std::shared_ptr<TNModelSource>>& sources);
    static std::vector<std::shared_ptr<TNEffectModel>> selectedEffects(const std::vector<std::shared_ptr<TNModelSource>>& sources);
    static std::vector<std::shared_ptr<TNEffectModel>> allEffects(const std::vector<std::shared_ptr<TNModelSource>>& sources);
    static void toggleMute(const std::vector<std::shared_ptr<TNModelSource>>& sources);
    static void toggleEnabled(const std::vector<std::shared_ptr<TNEffectModel>>& effects);
    static void toggleEffectsDisabled(const std::vector<std::shared_ptr<TNModelSource>>& sources);
    static void selectAllEffects(const std::vector<std::shared_ptr<TNModelSource>>& sources);
    // One undo step for all of them ("Remove " and the subject), the selection moved on.
    static void removeEffects(const std::vector<std::shared_ptr<TNEffectModel>>& effects, bool announce);
    // The selection extended over the displayed rows of `rows` to `target` (else the last of them).
    void extendSourceSelection(const std::vector<std::shared_ptr<TNModelSource>>& rows, const std::shared_ptr<TNModelSource>& target);

    // The clipboard of effects (TNQXMainModelClipboard.cpp): one pasteboard item per selected effect under the
    // effect type; pasted effects go after each selected source's first selected effect, else to its end, one of
    // each kind that allows one. Copy and cut leave the pasteboard alone with nothing selected; paste never
    // writes it and reads only what the drop payload reader admits.
    bool copySelectedEffects();
    bool cutSelectedEffects();
    bool pasteEffects();

    // Applications dropped on a section list (TNQXMainModelDrops.cpp): the sources in drop order, favourites
    // on the applications' list, not on the excluded one; applications that may not become sources left out.
    std::vector<std::shared_ptr<TNAppModelSource>> importApplicationsFrom(
        const std::vector<std::shared_ptr<platform::appkit::ItemProvider>>& providers, bool intoExcluded);
    // The applications one dropped item names: its application payload, else its ".app" files that check out.
    static std::vector<std::shared_ptr<MWApplicationReference>> applicationReferences(const platform::appkit::ItemProvider& provider);
    // The application a favourite with its own menu-bar item, last of the applications, the anchor, revealed;
    // none when it may not become a source.
    std::shared_ptr<TNAppModelSource> addFavoriteWithReference(const std::shared_ptr<MWApplicationReference>& reference);

    // Every other unpinned editor of the three sections closed, then this one opened; false without an editor.
    bool openEffectEditorFor(const std::shared_ptr<TNEffectModel>& effect);
    bool isEffectEditorOpenFor(const std::shared_ptr<TNEffectModel>& effect) const;
    void closeEffectEditorFor(const std::shared_ptr<TNEffectModel>& effect);
    // False while the application is not active; the handle below the system section (BelowSystem) while
    // either section above the applications' end is open, the one below the applications likewise.
    bool sectionResizeHandleActive(TNQXSectionResizePair pair);

    // The models list changed: the alert scan, the Vedid Uvazod spin, the selection kept on the rows.
    void modelDidChange(QXModelBase& model) override;
    // The rows of the three sections in order.
    std::vector<std::shared_ptr<TNModelSource>> allSectionRows();
    // A selection whose rows all vanished moves to the row that took their place.
    void keepSelectionOnRows();

    // For tests: the shared model forgotten (the next sharedForMarkup() makes another), or one of theirs.
    static void resetSharedForTesting();
    static void setSharedForTesting(std::shared_ptr<TNQXMainModel> model);
    // For tests: the preview flag answered so from now on.
    static void setPreviewModeForTesting(std::optional<bool> preview);

private:
    // The names the popover's markup binds to.
    void registerKeys();
    void start();
    void installAnswersBelow();
    void observeWindowExpanded();
    void announceWindowMode() const;
    bool sourceShowsAlert(TNModelSource& source, TNSourceAlertScan& scan) const;
    std::array<TNQXSourceProjection*, 3> sections();
    void installCommandNumberMonitor();
    std::optional<platform::appkit::Event> handleCommandNumber(const platform::appkit::Event& event);
    bool dispatchKey(const platform::appkit::Event& event, platform::appkit::Window& window);
    bool stepSelection(bool up);
    bool extendSelection(const std::vector<std::shared_ptr<TNModelSource>>& selected, bool up);
    bool moveSelectedRows(const std::vector<std::shared_ptr<TNModelSource>>& selected, bool up, platform::appkit::Window& window);
    bool disclose(const std::vector<std::shared_ptr<TNModelSource>>& selected, bool expand);

    const std::shared_ptr<ModelsList> m_models;
    const std::shared_ptr<SourceList> m_sources;
    const bool m_preview;
    std::shared_ptr<TNQXSourceProjection> m_systemSources;
    std::shared_ptr<TNQXSourceProjection> m_applicationSources;
    std::shared_ptr<TNQXSourceProjection> m_excludedSources;
    QXModelUpdating<bool> m_systemExpanded{true};
    QXModelUpdating<bool> m_applicationsExpanded{true};
    QXModelUpdating<bool> m_excludedExpanded{true};
    QXModelUpdating<bool> m_deleteSelectedSource{false};
    struct HiddenRows {
        std::vector<std::shared_ptr<TNModelSource>> sources;  // Compared by identity; a change notifies.
        QXModelUpdating<bool> visible{false};
    };
    // Applications above, below; excluded above, below.
    std::array<HiddenRows, 4> m_hidden;
    QXModelUpdating<bool> m_settingsMenuPresented{false};
    QXModelUpdating<bool> m_quickConfigManagerPresented{false};
    std::shared_ptr<TNQXPresetManagerModel> m_quickConfigManagerModel;
    QXModelUpdating<bool> m_saveQuickConfigPresented{false};
    QXModelUpdating<int64_t> m_quickConfigSpinToken{0};
    bool m_quickConfigSpinIsSave = false;
    CGFloat m_appliedSourceWidth = 0;
    bool m_appliedWindowExpanded = false;
    bool m_appliedShowingAlerts = false;
    int64_t m_observedConfigLoadedFlag = 0;
    std::weak_ptr<TNQXMainModelPresenter> m_presenter;
    QXModelUpdating<std::optional<CGFloat>> m_deviceListHeight{std::nullopt};
    QXModelUpdating<std::optional<CGFloat>> m_applicationListHeight{std::nullopt};
    QXModelUpdating<std::optional<CGFloat>> m_exclusionListHeight{std::nullopt};
    std::shared_ptr<platform::appkit::EventMonitor> m_commandNumberMonitor;
    std::vector<std::shared_ptr<TNModelSource>> m_relayedRowSources;
    std::unordered_set<const TNModelSource*> m_relayedSelectedRows;
    std::optional<SourceRowsSignature> m_relayedSourceRowsSignature;
    std::vector<std::shared_ptr<void>> m_cancellables;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
