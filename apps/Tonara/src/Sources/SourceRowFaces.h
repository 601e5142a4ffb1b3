// The faces a source row shows: its hot-key rows and the row's own state.
// Each holds its source weakly: the source owns it.
#pragma once

#include <memory>
#include <vector>

#include "QXModelTree.h"
#include "QXModelUpdating.h"
#include "TNHotkey.h"
#include "TNQXPopoverRootFace.h"

// A face that lists row models (a source's hot-key rows). Main thread.
class TNQXRowsFace : public QXModelObject {
public:
    // The rows read as "rows".
    explicit TNQXRowsFace(const std::shared_ptr<QXModelBase>& model);
    std::shared_ptr<QXModelBase> model() const { return m_model.lock(); }
    const std::vector<std::shared_ptr<QXModelBase>>& rows() const { return m_rows; }
    // Rows compare by identity: a change is told only when the list holds other rows, or the same in
    // another order, and only on the main thread.
    void setRows(std::vector<std::shared_ptr<QXModelBase>> rows);

private:
    std::weak_ptr<QXModelBase> m_model;
    std::vector<std::shared_ptr<QXModelBase>> m_rows;
};

// One row of the hot-key list: the hot key it edits.
class TNQXSourceHotkeyRowModel : public QXModelObject {
public:
    // The hot key reads as "hotkey" and "model".
    explicit TNQXSourceHotkeyRowModel(std::shared_ptr<TNHotkey> hotkey);
    const std::shared_ptr<TNHotkey>& model() const { return m_model; }
    const std::shared_ptr<TNHotkey>& hotkey() const { return m_model; }

    // The hot key itself, the hot key of a row model, or none for anything else.
    static std::shared_ptr<TNHotkey> hotkeyFrom(const std::shared_ptr<QXModelBase>& object);

private:
    std::shared_ptr<TNHotkey> m_model;
};

class TNModelSource;

// The state of a source row: its options popover, its advanced options, a hovering effect drop; every other key
// is the source's.
class TNQXSourceRowFace : public TNQXPopoverRootFace {
public:
    static constexpr const char* kOptionsAdvancedExpandedKey = "optionsAdvancedExpanded";

    // Registers the face with every live source row face.
    explicit TNQXSourceRowFace(const std::shared_ptr<QXModelBase>& model);
    ~TNQXSourceRowFace() override;
    TNQXSourceRowFace(const TNQXSourceRowFace&) = delete;
    TNQXSourceRowFace& operator=(const TNQXSourceRowFace&) = delete;
    std::string className() const override { return "TNQXSourceRowFace"; }
    // The model when it is a source.
    std::shared_ptr<TNModelSource> source() const;

    // Every source row shows its advanced options or none does: a new value
    // is stored in the standard defaults and then every live row face tells
    // of a change; the stored value again does nothing. Main thread.
    static void setOptionsAdvancedExpanded(bool expanded);
    // False when the defaults hold no Boolean there.
    static bool optionsAdvancedExpanded();

    // Notifying: the source's options popover is open.
    bool optionsPresented() const { return m_optionsPresented.get(); }
    void setOptionsPresented(bool presented) { m_optionsPresented.set(presented, *this); }
    // An effect drag hovers over the row; the drop target's own state, told to nobody.
    bool effectDropActive = false;

private:
    QXModelUpdating<bool> m_optionsPresented{false};
};
