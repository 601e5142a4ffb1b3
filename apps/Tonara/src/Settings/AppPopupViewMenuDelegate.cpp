/*
 * Turns a menu choice, whether it arrives as a path, a special source's name or a finished
 * reference, into an application reference and sends it through one private step that runs the
 * owner's callback in an animation. Recent applications go both ways between the menu and the
 * stored default: appended to the menu's list when it loads, written back when the menu reports a
 * change. The window it holds is used only to answer where the menu's selector panel should
 * appear.
 */
#include "AppPopupViewMenuDelegate.h"

#include "MWDebugCenter.h"
#include "MWFileRef.h"
#include "TNAnimationStatus.h"
#include "platform/AppKit/Window.h"

using platform::foundation::Value;

AppPopupViewMenuDelegate::AppPopupViewMenuDelegate(Selected selected, std::shared_ptr<platform::appkit::Window> window)
    : m_selected(std::move(selected))
    , m_popover(std::move(window))
{
}

Mirror AppPopupViewMenuDelegate::customMirror() const
{
    return Mirror({{"_recents", &m_recents}});
}

void AppPopupViewMenuDelegate::select(const std::shared_ptr<MWApplicationReference>& application)
{
    // A path that yields no reference ends here, so the callback does not have to expect null.
    if (!application || !m_selected)
        return;
    // The callback is captured as a copy, so the animation's closure does not depend on this
    // delegate staying alive or on a later setSelected.
    TNAnimationStatus::runAnimation([selected = m_selected, application] { selected(application); }, nullptr);
}

void AppPopupViewMenuDelegate::sourceMenuDidSelectApplication(const std::string& path)
{
    select(MWApplicationReference::initWithPath(path));
}

void AppPopupViewMenuDelegate::sourceMenuDidSelectSpecialApplication(const std::string& path, const std::optional<std::string>& customName,
    const std::optional<MWImage>&)
{
    // A known special source is the reference every other part of the
    // application makes for it (with its application's bundle identifier), so
    // an exclusion or favourite made here equals the ones made elsewhere.
    if (customName)
        if (auto known = CPKAudioSourceMenu::appRefForSpecialApp(*customName))
            return select(known);
    // Reached without a custom name, or with one the menu does not know; the name, if any, travels
    // with the file's reference.
    select(MWApplicationReference::initWithFileRef(MWFileRef::initWithPath(path), std::nullopt, customName));
}

void AppPopupViewMenuDelegate::addApplicationWithRef(const std::shared_ptr<MWApplicationReference>& application)
{
    select(application);
}

void AppPopupViewMenuDelegate::sourceMenuWillLoadRecents(std::vector<Value>& recents)
{
    // Appended, so whatever the caller already put in the list stays in front.
    for (std::string& recent : m_recents.wrappedValue())
        recents.emplace_back(std::move(recent));
}

void AppPopupViewMenuDelegate::sourceMenuDidUpdateRecents(const std::vector<Value>& recents)
{
    std::vector<std::string> texts;
    for (const Value& recent : recents) {
        if (!recent.string()) {
            // One entry that is not text discards those gathered so far and ends the loop, and the
            // empty list is still written below, replacing the stored one.
            texts.clear();
            break;
        }
        texts.push_back(*recent.string());
    }
    // A failed write is only logged; the menu is not told, as this callback returns nothing.
    if (platform::Result<void> stored = m_recents.setWrappedValue(texts, *this); !stored)
        MWLogDebuggerMessage("Tonara", "The recent applications were not stored: " + stored.error().message);
}

std::shared_ptr<platform::appkit::Window> AppPopupViewMenuDelegate::sourceMenuShouldPresentApplicationSelectorAsSheetInWindow()
{
    if (!m_popover)
        return nullptr;
    if (auto sheet = m_popover->attachedSheet())
        return sheet;
    return m_popover;
}
