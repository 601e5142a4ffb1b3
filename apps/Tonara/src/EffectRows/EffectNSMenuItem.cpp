/*
 * Draws one effect row with its leading star, check mark or blank, and handles clicks on the star
 * and the space key. Live items are registered by uid, so a change of a favourite can redraw the
 * rows that show that effect in different sections. Each redraw reads the flags from the item's
 * storage and the favourite state from EffectMenu, and sets a new title only if the picture or
 * text differs. A click on the star toggles the favourite, redraws the row and then has the whole
 * picker rebuilt, since its favourites section has changed.
 */
#include "EffectNSMenuItem.h"

#include <algorithm>
#include <unordered_map>

#include "EffectMenu.h"
#include "MenuComponentStorage.h"
#include "MenuItemActionHandler.h"
#include "MenuItemObjectStorage.h"
#include "NSBackingMenu.h"
#include "PXNodeDescriptor.h"
#include "TNEffectKinds.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/StringDrawing.h"
#include "platform/CoreGraphics/Image.h"
#include "platform/Dispatch/Queue.h"

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::graphics::Image;

namespace {

struct ItemImages {
    std::optional<Image> filledStar;
    std::optional<Image> star;
    std::optional<Image> checkmark;
    std::optional<Image> favorableBlank;
    std::optional<Image> systemBlank;
};

// Without a symbol nothing is drawn and the image stays transparent at the given size. If drawing
// fails there is no value, and the row then has no leading image. As a template the image takes
// its colour from the menu, also while the row is highlighted.
std::optional<Image> templateImage(CGSize size, std::optional<Image> symbol)
{
    platform::Result<Image> drawn = Image::drawn(size, true,
        [symbol = std::move(symbol)](platform::graphics::DrawingContext& context, CGRect destination) {
            if (symbol)
                symbol->draw(context, destination);
            return true;
        });
    if (!drawn.ok())
        return std::nullopt;
    Image made = *drawn;
    made.setTemplate(true);
    return made;
}

// Made once per process, main thread.
const ItemImages& itemImages()
{
    static const auto& images = *new ItemImages {
        .filledStar = templateImage(CGSizeMake(12, 12), Image::systemSymbol("star.fill")),
        .star = templateImage(CGSizeMake(12, 12), Image::systemSymbol("star")),
        .checkmark = templateImage(CGSizeMake(10.5, 10.5), Image::systemSymbol("checkmark")),
        .favorableBlank = templateImage(CGSizeMake(17, 12), std::nullopt),
        .systemBlank = templateImage(CGSizeMake(15.5, 10.5), std::nullopt),
    };
    return images;
}

const platform::appkit::StringAttributes& nameAttributes()
{
    static const auto& attributes = *new platform::appkit::StringAttributes {
        .font = platform::graphics::Font::menu(0), .horizontalAlignment = 0,
        .lineBreakMode = platform::appkit::kLineBreakByTruncatingTail};
    return attributes;
}

// The live items of each kind, by uid; weakly held.
std::unordered_map<std::string, std::vector<std::weak_ptr<EffectNSMenuItem>>>& itemsByDescriptor()
{
    // Never deleted, because the destructor of an item looks in this map and may run late, during
    // exit.
    static auto& items = *new std::unordered_map<std::string, std::vector<std::weak_ptr<EffectNSMenuItem>>>;
    return items;
}

// Called with an item from its destructor, or with null just to drop entries that have expired.
// While an item is being destroyed its weak pointer no longer locks, so the expiry test already
// removes it. A uid left without items loses its entry, which keeps the map from growing.
void forget(const std::string& uid, const EffectNSMenuItem* gone)
{
    auto found = itemsByDescriptor().find(uid);
    if (found == itemsByDescriptor().end())
        return;
    std::erase_if(found->second, [&](const std::weak_ptr<EffectNSMenuItem>& weak) {
        auto item = weak.lock();
        return !item || item.get() == gone;
    });
    if (found->second.empty())
        itemsByDescriptor().erase(found);
}

std::string quoted(const std::string& name)
{
    return "\u201C" + name + "\u201D";
}

} // namespace

// Registration happens here and not in the constructor, because a weak entry needs the shared
// pointer that owns the item.
std::shared_ptr<EffectNSMenuItem> EffectNSMenuItem::create(std::shared_ptr<PXNodeDescriptor> descriptor,
    std::function<void()> toggleFavorite)
{
    auto item = std::make_shared<EffectNSMenuItem>(PassKey(), std::move(descriptor), std::move(toggleFavorite));
    itemsByDescriptor()[item->m_descriptor->uid()].push_back(item);
    return item;
}

// The base class is initialized before the members, so the parameter can still be read for the
// title before it is moved. It must not be null. A valid kind starts with an empty title and gets
// its name from the first redraw.
EffectNSMenuItem::EffectNSMenuItem(PassKey, std::shared_ptr<PXNodeDescriptor> descriptor, std::function<void()> toggleFavorite)
    : TNNSMenuItem(descriptor->valid() ? std::string() : kInvalidPrefix + TNEffectDisplayName(*descriptor), {}, {})
    , m_descriptor(std::move(descriptor))
    , m_toggleFavorite(std::move(toggleFavorite))
{
}

// Undoes the registration made in create() and the action that EffectMenuItem set for this item.
EffectNSMenuItem::~EffectNSMenuItem()
{
    forget(m_descriptor->uid(), this);
    MenuItemActionHandler::shared()->removeAction(*this);
}

bool EffectNSMenuItem::isChecked() const
{
    return menuStorageIsTrue(menuStorage(*this), MenuStorageKey::isSelected);
}

std::string EffectNSMenuItem::displayName() const
{
    return TNEffectDisplayName(*m_descriptor);
}

void EffectNSMenuItem::redrawWithFlagsChanging(bool)
{
    // Done before the early returns, because the disabled flag is not part of the drawn state and
    // a change of it alone would be missed.
    setEnabled(!menuStorageIsTrue(menuStorage(*this), MenuStorageKey::isDisabled));
    const DrawnState state {.favorite = EffectMenu::isFavorite(m_descriptor->uid()), .highlighted = isHighlighted(),
        .checked = isChecked(), .name = displayName()};
    if (m_lastState == state)
        return;
    m_lastState = state;

    const ItemImages& images = itemImages();
    LeadingImage leading;
    // A favourite shows the filled star whether highlighted or not. Other units show the outline
    // only while highlighted, as an offer to click. Items that cannot be favourites show the check
    // mark or its blank.
    if (canBeFavorite())
        leading = state.favorite ? LeadingImage::filledStar : state.highlighted ? LeadingImage::star : LeadingImage::favorableBlank;
    else
        leading = state.checked ? LeadingImage::checkmark : LeadingImage::systemBlank;
    const std::string text = " " + state.name;
    // The state can change without changing the picture: highlighting a favourite keeps the filled
    // star and the same text, so the title is left alone.
    if (attributedTitle() && m_leadingImage == leading && attributedTitle()->text == text)
        return;
    m_leadingImage = leading;
    // Indexed by the number of the leading image, so the order here must follow the values of
    // LeadingImage. A new value needs its picture at the matching place.
    const std::optional<Image>* image[] = {&images.filledStar, &images.star, &images.favorableBlank, &images.checkmark,
        &images.systemBlank};
    setAttributedTitle(platform::appkit::MenuItemAttributedTitle {
        .text = text, .attributes = nameAttributes(), .image = *image[static_cast<int>(leading)]});
}

// Returns true when the event has been used up.
bool EffectNSMenuItem::handleEvent(const Event& event)
{
    // Both halves of a click on the star are used up, but only the release toggles, so one click
    // counts once. The ends of the zone do not belong to it.
    if (canBeFavorite() && (event.type == EventType::LeftMouseDown || event.type == EventType::LeftMouseUp)
        && event.locationInWindow.x > kStarZoneStart && event.locationInWindow.x < kStarZoneEnd) {
        if (event.type == EventType::LeftMouseUp)
            toggleFavoriteAndRebuild();
        return true;
    }
    if ((event.type == EventType::KeyDown || event.type == EventType::KeyUp) && event.keyCode == platform::appkit::kVK_Space) {
        // The action runs on the press; the release is used up without acting a second time.
        if (event.type == EventType::KeyDown)
            (void)MenuItemActionHandler::shared()->performActionFor(*this, false);
        return true;
    }
    return false;
}

void EffectNSMenuItem::toggleFavoriteAndRebuild()
{
    if (!m_toggleFavorite)
        return;
    m_toggleFavorite();
    redrawWithFlagsChanging(false);
    std::shared_ptr<platform::appkit::Menu> menu = this->menu();
    if (!menu)
        return;
    // A unit in a vendor's submenu has the picker one level up, while a row of the picker itself
    // has no menu above it.
    std::shared_ptr<platform::appkit::Menu> top = menu->supermenu() ? menu->supermenu() : menu;
    // Put off until the current event has been handled, so the rebuild does not replace items
    // while one of them is still running this method. If the menu has gone by then, nothing is
    // rebuilt.
    platform::dispatch::Queue::main()->async([weak = std::weak_ptr<platform::appkit::Menu>(top)] {
        if (auto picker = weak.lock())
            rebuildAll(*picker);
    });
}

// Puts into words what the images show. A checked "Echo" reads "Echo, already added", and a
// favourite adds ", favorite effect" after that.
std::string EffectNSMenuItem::accessibilityLabel() const
{
    std::string label = displayName();
    if (isChecked())
        label += ", already added";
    if (EffectMenu::isFavorite(m_descriptor->uid()))
        label += ", favorite effect";
    return label;
}

std::vector<std::string> EffectNSMenuItem::accessibilityCustomActionNames() const
{
    if (!canBeFavorite())
        return {};
    const char* verb = EffectMenu::isFavorite(m_descriptor->uid()) ? "Unfavorite" : "Favorite";
    return {std::string(verb) + " " + quoted(displayName())};
}

// The name must be one offered at this moment. Once a unit is a favourite its action begins with
// "Unfavorite", so a request with the earlier "Favorite" name is refused and does not toggle it
// back.
bool EffectNSMenuItem::performAccessibilityCustomAction(const std::string& name)
{
    const std::vector<std::string> names = accessibilityCustomActionNames();
    if (std::find(names.begin(), names.end(), name) == names.end())
        return false;
    m_toggleFavorite();
    return true;
}

// The strong pointers keep the items alive while the caller works through them. An unknown uid
// gives an empty list.
std::vector<std::shared_ptr<EffectNSMenuItem>> EffectNSMenuItem::liveItems(const PXNodeDescriptor& descriptor)
{
    std::vector<std::shared_ptr<EffectNSMenuItem>> live;
    auto found = itemsByDescriptor().find(descriptor.uid());
    if (found == itemsByDescriptor().end())
        return live;
    for (const std::weak_ptr<EffectNSMenuItem>& weak : found->second) {
        if (auto item = weak.lock())
            live.push_back(std::move(item));
    }
    return live;
}

// Works on a separate list, so the loop does not depend on the map staying unchanged while items
// redraw. Expired entries are dropped afterwards.
void EffectNSMenuItem::redrawLiveItems(const PXNodeDescriptor& descriptor)
{
    for (const std::shared_ptr<EffectNSMenuItem>& item : liveItems(descriptor))
        item->redrawWithFlagsChanging(false);
    forget(descriptor.uid(), nullptr);
}
