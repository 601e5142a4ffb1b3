// TNQXEffectRowFace: an effect row's own state: its editor popover open and pinned, name editing, the preset manager.
#pragma once

// Every other key goes to the effect (TNQXPopoverRootFace). The flags are
// notifying: a different value is stored and, on the main thread, the face
// tells of a change; the same value does nothing. The editor's controller
// (TNEffectModel::popoverController) follows "rowFace.popoverPresented" and
// "rowFace.popoverPinned" and ignores what it writes itself. A face whose
// model is no effect keeps its flags and skips every step for an effect.
// Main thread.
//
//     face.setRowEditorToggle(true);   // the row's editor button: opens the editor, or looks at a pinned one

#include <functional>
#include <memory>

#include "QXModelUpdating.h"
#include "TNQXPopoverRootFace.h"

class MWErrorToken;
class TNEffectModel;

class TNQXEffectRowFace : public TNQXPopoverRootFace {
public:
    TNQXEffectRowFace() : TNQXEffectRowFace(nullptr) { }
    explicit TNQXEffectRowFace(const std::shared_ptr<QXModelBase>& model);
    std::string className() const override { return "TNQXEffectRowFace"; }
    // The model when it is an effect.
    std::shared_ptr<TNEffectModel> effect() const;

    bool popoverPresented() const { return m_popoverPresented.get(); }
    // Closing the editor dismisses a preset manager shown inside it; then the editor's controller follows.
    void setPopoverPresented(bool presented);
    bool popoverPinned() const { return m_popoverPinned.get(); }
    // The editor's controller follows when it exists.
    void setPopoverPinned(bool pinned);

    // The row's editor button. An effect whose node failed brings its error
    // forward first. With Command held, or on an editor shown pinned, the
    // editor stays as it is (a shown pinned one is brought to attention).
    bool rowEditorToggle() const { return popoverPresented(); }
    void setRowEditorToggle(bool presented);

    bool editingName() const { return m_editingName.get(); }
    void setEditingName(bool editing) { m_editingName.set(editing, *this); }

    bool presetManagerPresentationPending() const { return m_presetManagerPresentationPending.get(); }
    void setPresetManagerPresentationPending(bool pending) { m_presetManagerPresentationPending.set(pending, *this); }
    // The manager shows inside the editor popover rather than in the row.
    bool presetManagerInPopover() const { return m_presetManagerInPopover.get(); }
    void setPresetManagerInPopover(bool inPopover) { m_presetManagerInPopover.set(inPopover, *this); }
    bool presetManagerPresented() const { return m_presetManagerPresented.get(); }
    // Closing clears a pending presentation, lets the kind's preset group go and finishes the effect's manager.
    void setPresetManagerPresented(bool presented);
    // Only false is taken, and only where the manager shows.
    bool presetManagerPresentedInRow() const { return presetManagerPresented() && !presetManagerInPopover(); }
    void setPresetManagerPresentedInRow(bool presented);
    bool presetManagerPresentedInPopover() const { return presetManagerPresented() && presetManagerInPopover(); }
    void setPresetManagerPresentedInPopover(bool presented);
    // Closes a shown manager, or calls off one on its way.
    void dismissPresetManager();

    // Brings the application forward with its alerts and the error window on
    // the token. The application controller fills it in; until then an
    // effect's failure opens nothing.
    using NodeErrorPresenter = std::function<void(const std::shared_ptr<MWErrorToken>& token)>;
    static void setNodeErrorPresenter(NodeErrorPresenter presenter);
    // Hands `token` to the presenter; nothing while none is set.
    static void presentNodeError(const std::shared_ptr<MWErrorToken>& token);

private:
    void registerKeys();
    void releasePresetManager();

    QXModelUpdating<bool> m_popoverPresented{false};
    QXModelUpdating<bool> m_popoverPinned{false};
    QXModelUpdating<bool> m_editingName{false};
    QXModelUpdating<bool> m_presetManagerPresentationPending{false};
    QXModelUpdating<bool> m_presetManagerInPopover{false};
    QXModelUpdating<bool> m_presetManagerPresented{false};
};
