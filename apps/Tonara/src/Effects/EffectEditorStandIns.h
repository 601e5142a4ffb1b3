// The interface pieces an effect's editor calls, as recorders: the markup popover controller, the main
// popover model, the windows' key-view loops, spoken announcements, and the effects menu's favourites.
#pragma once

// They record what they are asked, so that tests read the calls, until the
// interface layers that show them land. Main thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Foundation/Geometry.h"

#include "TNGenieTarget.h"

class TNEffectModel;
class QXModelBase;
class PXNodeDescriptor;

inline constexpr const char* kEffectEditorPopoverStyle = "effectEditor";

// The application controller's genie targets: for a source, its target in the
// main popover or the status item's menu; without one, the status item's
// button while it shows. The controller (or a test) fills the seam with its
// answer, since the effects cannot reach the controller itself; each request
// is recorded with the source's uid.
class TNGenieTargets {
public:
    using GenieTargets = std::function<std::optional<TNGenieTarget>(const QXModelBase* source)>;
    static std::optional<TNGenieTarget> genieTarget(const QXModelBase* source);
    static void setGenieTargets(GenieTargets targets);
    // The uid of each source asked for, none for a request without one.
    static std::vector<std::optional<std::string>> genieRequests();
    static void reset();
};

// The row markups an effect row is built from, by name.
struct TNQXEffectRowMarkup {
    std::string name;
    friend bool operator==(const TNQXEffectRowMarkup&, const TNQXEffectRowMarkup&) = default;
};
inline const TNQXEffectRowMarkup TNQXBasicEffectRowMarkup{"TNQXBasicEffectRowMarkup"};
inline const TNQXEffectRowMarkup TNQXPresetEffectRowMarkup{"TNQXPresetEffectRowMarkup"};
inline const TNQXEffectRowMarkup TNQXHeadphoneEQEffectRowMarkup{"TNQXHeadphoneEQEffectRowMarkup"};
inline const TNQXEffectRowMarkup TNQXBalanceEffectRowMarkup{"TNQXBalanceEffectRowMarkup"};
inline const TNQXEffectRowMarkup TNQXVolumeOverdriveEffectRowMarkup{"TNQXVolumeOverdriveEffectRowMarkup"};

// A menu item as the menus would show it: what it says, what choosing it
// does, whether it can be chosen, whether it carries a check mark.
struct TNMenuItem {
    std::string title;
    std::function<void()> action;
    bool enabled = true;
    bool chosen = false;
    std::string keyEquivalent;
};
// One item of a row's context menu.
using TNContextMenuItem = TNMenuItem;

class QXMarkupPopoverController {
public:
    std::weak_ptr<QXModelBase> model;
    std::string presentedKey;
    std::string pinnedKey;
    int preferredOrientation = 0;
    std::string style;
    bool appearsActive = true;
    std::function<std::string()> content;
    std::function<std::optional<TNGenieTarget>()> genieFallbackTarget;
    std::function<std::optional<std::string>()> accessibilityTitle;
    bool contentResizes = false;
    bool usesAppKitTabOrder = false;
    bool hidesWithoutAnimation = false;

    // The torn-off window's state, as the window would keep it.
    bool shown = false;
    bool tornOff = false;
    bool windowPinned = false;
    std::optional<std::string> windowBodyPosition;

    // The pending position, else the torn-off window's; none otherwise.
    std::optional<std::string> savedBodyPosition() const;
    // Pending; a shown, torn-off popover moves there at once.
    void restoreBodyPosition(const std::string& position);
    const std::optional<std::string>& pendingBodyPosition() const { return m_pending; }
    // Takes the pinned flag from the model's value at pinnedKey while shown.
    void syncPinnedState(bool modelPinned);
    void invalidate();

    // What was asked of it.
    int syncs = 0;
    int refreshes = 0;
    bool invalidated = false;
    // The presented flag's value whenever hidesWithoutAnimation was on as it changed.
    std::vector<bool> presentedWithoutAnimation;

    // Remembers the current event as the one pinned popovers ignore, then runs the block.
    static void selectQuietly(const std::function<void()>& block = nullptr);
    static int64_t quietSelectionEvent();
    static int64_t currentEvent();
    // A new event is current, as the next input event would be.
    static void advanceEvent();

private:
    std::optional<std::string> m_pending;
};

// The main popover model: exists once made.
class TNQXMainModel {
public:
    static TNQXMainModel* sharedForMarkupIfAvailable();
    static TNQXMainModel& sharedForMarkup();
    // Forgets the model, for a test.
    static void reset();

    // Closes the unpinned editors of every other effect it showed, then opens this one's.
    void openEffectEditorClosingOthers(const std::shared_ptr<TNEffectModel>& effect);
    std::vector<std::weak_ptr<TNEffectModel>> opened;
    // Opens the Vedid Uvazods' manager; counted until the manager's window exists.
    void manageQuickConfigs() { ++quickConfigManagerOpenings; }
    int quickConfigManagerOpenings = 0;
};

// The windows' key-view loops: counts the recalculations of the visible windows.
class QXKeyViewLoops {
public:
    static void recalculateForVisibleWindows();
    static int recalculations();
    static void reset();
};

// Announces after `delay` on the main queue.
void TNAnnounceForVoiceOver(const std::string& text, int priority, std::chrono::milliseconds delay);


// The effects menu's favourite kinds, by descriptor uid, in the order they were added, and its entries.
class EffectMenu {
public:
    // One entry a kind, named by the kind's display name. A built-in kind's
    // entry can be chosen only while every effect of the chain answers true
    // for it (matchesDescriptor), so a chain holds one of each; a unit's
    // entry always can. A favourite kind's entry is chosen.
    static std::vector<TNMenuItem> entries(const std::vector<std::shared_ptr<TNEffectModel>>& chain,
        const std::vector<std::shared_ptr<PXNodeDescriptor>>& kinds);
    static std::vector<std::string> favoriteEffectIDs();
    static bool isFavorite(const std::string& uid);
    static void toggleFavorite(const std::string& uid);
    static int toggles();
    static void reset();
};
