/*
 * Keeps the open, pinned and preset manager flags of one effect row and carries their changes on
 * to the effect behind it. A write arrives through a setter or through a key from registerKeys and
 * is stored first; only then do the effect's popover controller or preset group hear of it, so
 * what they read back is the new value. Closing a preset manager ends in releasePresetManager,
 * while a click on the row's button can be refused in setRowEditorToggle. One error presenter
 * serves all faces.
 */
#include "TNQXEffectRowFace.h"

#include <optional>

#include "ModifierFlagMonitor.h"
#include "QXMarkupPopoverController.h"
#include "TNEffectModel.h"
#include "TNPresetGroup.h"

namespace {

// Created on first use and never deleted, so it can still be called while other statics are
// destroyed at exit. It starts as an empty function, which callers must test before calling.
TNQXEffectRowFace::NodeErrorPresenter& nodeErrorPresenter()
{
    static auto* presenter = new TNQXEffectRowFace::NodeErrorPresenter();
    return *presenter;
}

} // namespace

TNQXEffectRowFace::TNQXEffectRowFace(const std::shared_ptr<QXModelBase>& model) : TNQXPopoverRootFace(model)
{
    registerKeys();
}

void TNQXEffectRowFace::setNodeErrorPresenter(NodeErrorPresenter presenter)
{
    nodeErrorPresenter() = std::move(presenter);
}

void TNQXEffectRowFace::presentNodeError(const std::shared_ptr<MWErrorToken>& token)
{
    if (token && nodeErrorPresenter())
        nodeErrorPresenter()(token);
}

std::shared_ptr<TNEffectModel> TNQXEffectRowFace::effect() const
{
    return std::dynamic_pointer_cast<TNEffectModel>(model());
}

void TNQXEffectRowFace::registerKeys()
{
    using platform::observation::AnyValue;
    setRegisteringClass("TNQXEffectRowFace");
    // Each setter announces its own change (modelChanged), so the keys notify manually.
    auto flagKey = [this](const char* key, bool (TNQXEffectRowFace::*get)() const, void (TNQXEffectRowFace::*set)(bool)) {
        // The closures copy `get` and `set` because they outlive this call. A value that is no
        // bool leaves the flag alone and makes the write answer false.
        registerKey(
            key, [this, get] { return AnyValue((this->*get)()); },
            [this, set](const AnyValue& value) {
                const bool* flag = value.get<bool>();
                if (flag)
                    (this->*set)(*flag);
                return flag != nullptr;
            },
            false);
    };
    flagKey("popoverPresented", &TNQXEffectRowFace::popoverPresented, &TNQXEffectRowFace::setPopoverPresented);
    flagKey("popoverPinned", &TNQXEffectRowFace::popoverPinned, &TNQXEffectRowFace::setPopoverPinned);
    flagKey("rowEditorToggle", &TNQXEffectRowFace::rowEditorToggle, &TNQXEffectRowFace::setRowEditorToggle);
    flagKey("editingName", &TNQXEffectRowFace::editingName, &TNQXEffectRowFace::setEditingName);
    flagKey("presetManagerPresentationPending", &TNQXEffectRowFace::presetManagerPresentationPending,
        &TNQXEffectRowFace::setPresetManagerPresentationPending);
    flagKey("presetManagerInPopover", &TNQXEffectRowFace::presetManagerInPopover, &TNQXEffectRowFace::setPresetManagerInPopover);
    flagKey("presetManagerPresented", &TNQXEffectRowFace::presetManagerPresented, &TNQXEffectRowFace::setPresetManagerPresented);
    flagKey("presetManagerPresentedInRow", &TNQXEffectRowFace::presetManagerPresentedInRow,
        &TNQXEffectRowFace::setPresetManagerPresentedInRow);
    flagKey("presetManagerPresentedInPopover", &TNQXEffectRowFace::presetManagerPresentedInPopover,
        &TNQXEffectRowFace::setPresetManagerPresentedInPopover);
    registerKey("effect", [this] { return AnyValue(effect()); });
}

void TNQXEffectRowFace::setPopoverPresented(bool presented)
{
    if (!m_popoverPresented.set(presented, *this))
        return;
    // A manager shown in the row outlives the editor, so only the popover's own is dismissed.
    if (!presented && presetManagerInPopover())
        dismissPresetManager();
    if (auto shown = effect())
        shown->popoverController().presentedDidChange();
}

void TNQXEffectRowFace::setPopoverPinned(bool pinned)
{
    if (!m_popoverPinned.set(pinned, *this))
        return;
    auto shown = effect();
    if (QXMarkupPopoverController* controller = shown ? shown->loadedPopoverController() : nullptr)
        controller->pinnedDidChange();
}

void TNQXEffectRowFace::setRowEditorToggle(bool presented)
{
    if (presented == popoverPresented())
        return;
    std::shared_ptr<TNEffectModel> shown = effect();
    if (shown && shown->nodeError() && nodeErrorPresenter())
        nodeErrorPresenter()(shown->nodeError());
    // Pinned alone blocks nothing: pinned but closed gives true && false, so the click opens the
    // editor. Pinned and shown, a write of false is refused.
    const bool pinnedAndShown = popoverPinned() && popoverPresented();
    const bool commandHeld = (ModifierFlagMonitor::shared().modifiersPressed.get() & ModifierFlagMonitor::kCommandKeyMask) != 0;
    if (commandHeld || pinnedAndShown) {
        // A pinned editor is closed from its own window, never by the row's button.
        if (pinnedAndShown && shown)
            shown->popoverController().lookAtIfPinned();
        // The button may already have flipped itself although nothing was stored; the announcement
        // makes it read popoverPresented again.
        modelChanged();
        return;
    }
    setPopoverPresented(presented);
}

void TNQXEffectRowFace::setPresetManagerPresented(bool presented)
{
    // Opening only stores the flag. On closing, both flags are false before the release, so a
    // dismissPresetManager called from within it finds nothing to do.
    if (!m_presetManagerPresented.set(presented, *this) || presented)
        return;
    setPresetManagerPresentationPending(false);
    releasePresetManager();
}

void TNQXEffectRowFace::setPresetManagerPresentedInRow(bool presented)
{
    // Row and popover share one presented flag: without the second test, a false written for the
    // row would close a manager shown in the popover.
    if (!presented && !presetManagerInPopover())
        setPresetManagerPresented(false);
}

void TNQXEffectRowFace::setPresetManagerPresentedInPopover(bool presented)
{
    if (!presented && presetManagerInPopover())
        setPresetManagerPresented(false);
}

void TNQXEffectRowFace::dismissPresetManager()
{
    if (presetManagerPresented()) {
        setPresetManagerPresented(false);
        return;
    }
    // A manager still on its way has its presented flag at false, so
    // setPresetManagerPresented(false) would return early and release nothing; this path does the
    // release itself.
    if (!presetManagerPresentationPending())
        return;
    setPresetManagerPresentationPending(false);
    releasePresetManager();
}

void TNQXEffectRowFace::releasePresetManager()
{
    std::shared_ptr<TNEffectModel> owner = effect();
    if (!owner)
        return;
    // An effect without a preset group still has its manager finished.
    if (std::shared_ptr<TNPresetGroup> group = owner->presetGroup())
        group->dismissPresetManager(*owner);
    owner->finishPresetManagerModel();
}
