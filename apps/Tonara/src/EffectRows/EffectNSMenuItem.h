// EffectNSMenuItem: one effect's item in the effect picker: its leading star or checkmark, the star's click zone,
// Space to choose, and what assistive technologies read of it.
#pragma once

// The leading image: a filled star for a favourite, an outlined star while a
// unit that is no favourite is highlighted, a checkmark for a built-in effect
// the chain holds, else a blank of the same width. A press in the image
// (5 < x < 37 points in the window) toggles the favourite and keeps the menu
// open; Space chooses an enabled item. Drawing is skipped when nothing it
// draws from changed. Every live item is listed by its kind, so a toggle
// elsewhere redraws the stars that show it. Main thread.
//
//     auto item = EffectNSMenuItem::create(kind, storage, [kind] { EffectMenu::toggleFavorite(kind); });
//     bool handled = item->handleEvent(press);

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TNNSMenuItem.h"
#include "platform/AppKit/Event.h"

class PXNodeDescriptor;

class EffectNSMenuItem : public TNNSMenuItem {
    struct PassKey { };

public:
    // The star's zone, in window points.
    static constexpr double kStarZoneStart = 5;
    static constexpr double kStarZoneEnd = 37;
    static constexpr const char* kInvalidPrefix = "\u26A0\uFE0F ";

    struct DrawnState {
        bool favorite = false;
        bool highlighted = false;
        bool checked = false;
        std::string name;
        friend bool operator==(const DrawnState&, const DrawnState&) = default;
    };

    // `toggleFavorite` only for kinds that can be favourites (units).
    static std::shared_ptr<EffectNSMenuItem> create(std::shared_ptr<PXNodeDescriptor> descriptor,
        std::function<void()> toggleFavorite);
    EffectNSMenuItem(PassKey, std::shared_ptr<PXNodeDescriptor> descriptor, std::function<void()> toggleFavorite);
    ~EffectNSMenuItem() override;

    const std::shared_ptr<PXNodeDescriptor>& descriptor() const { return m_descriptor; }
    bool canBeFavorite() const { return bool(m_toggleFavorite); }
    const std::optional<DrawnState>& lastState() const { return m_lastState; }
    enum class LeadingImage { filledStar, star, favorableBlank, checkmark, systemBlank };
    std::optional<LeadingImage> leadingImage() const { return m_leadingImage; }

    // The enabled state from the storage, then the title when what it shows changed.
    void redrawWithFlagsChanging(bool flagsChanging);
    void updateEmphasis() { redrawWithFlagsChanging(false); }
    // Whether the event is taken (see above).
    bool handleEvent(const platform::appkit::Event& event);
    // The favourite toggled, the item redrawn, the whole picker rebuilt on the next main-queue turn.
    void toggleFavoriteAndRebuild();

    std::string accessibilityLabel() const;
    // "Favorite “Name”" or "Unfavorite “Name”"; none for a kind that cannot be a favourite.
    std::vector<std::string> accessibilityCustomActionNames() const;
    // Runs the custom action of that name; false for any other.
    bool performAccessibilityCustomAction(const std::string& name);

    // The live items of a kind.
    static std::vector<std::shared_ptr<EffectNSMenuItem>> liveItems(const PXNodeDescriptor& descriptor);
    static void redrawLiveItems(const PXNodeDescriptor& descriptor);

private:
    bool isChecked() const;
    std::string displayName() const;

    std::shared_ptr<PXNodeDescriptor> m_descriptor;
    std::function<void()> m_toggleFavorite;
    std::optional<DrawnState> m_lastState;
    std::optional<LeadingImage> m_leadingImage;
};
