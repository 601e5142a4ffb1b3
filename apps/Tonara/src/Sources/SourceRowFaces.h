// The faces a source row shows: its hot-key rows and the row's own state.
#pragma once

#include <memory>
#include <vector>

#include "QXModelTree.h"
#include "TNHotkey.h"

// The faces hold their source weakly: the source owns them.
class TNQXSourceFace : public QXModelObject {
public:
    explicit TNQXSourceFace(const std::shared_ptr<QXModelBase>& model) : m_model(model) { }
    std::shared_ptr<QXModelBase> model() const { return m_model.lock(); }

private:
    std::weak_ptr<QXModelBase> m_model;
};

// A face that lists row models (a source's hot-key rows). Main thread.
class TNQXRowsFace : public TNQXSourceFace {
public:
    using TNQXSourceFace::TNQXSourceFace;
    const std::vector<std::shared_ptr<QXModelBase>>& rows() const { return m_rows; }
    // Rows compare by identity: a change is told only when the list holds other rows, or the same in
    // another order, and only on the main thread.
    void setRows(std::vector<std::shared_ptr<QXModelBase>> rows);

private:
    std::vector<std::shared_ptr<QXModelBase>> m_rows;
};

// One row of the hot-key list: the hot key it edits.
class TNQXSourceHotkeyRowModel : public QXModelObject {
public:
    explicit TNQXSourceHotkeyRowModel(std::shared_ptr<TNHotkey> hotkey) : m_model(std::move(hotkey)) { }
    const std::shared_ptr<TNHotkey>& model() const { return m_model; }
    const std::shared_ptr<TNHotkey>& hotkey() const { return m_model; }

    // The hot key itself, the hot key of a row model, or none for anything else.
    static std::shared_ptr<TNHotkey> hotkeyFrom(const std::shared_ptr<QXModelBase>& object);

private:
    std::shared_ptr<TNHotkey> m_model;
};

// The state of a source row: its options popover, its advanced options, a hovering effect drop.
class TNQXSourceRowFace : public TNQXSourceFace {
public:
    static constexpr const char* kOptionsAdvancedExpandedKey = "optionsAdvancedExpanded";

    explicit TNQXSourceRowFace(const std::shared_ptr<QXModelBase>& model);
    ~TNQXSourceRowFace() override;
    TNQXSourceRowFace(const TNQXSourceRowFace&) = delete;
    TNQXSourceRowFace& operator=(const TNQXSourceRowFace&) = delete;

    // Every source row shows its advanced options or none does: stored in the
    // standard defaults when it differs from what they hold, then every live
    // row face tells of a change. Main thread.
    static void setOptionsAdvancedExpanded(bool expanded);
    // False when the defaults hold no Boolean there.
    static bool optionsAdvancedExpanded();

    bool optionsPopoverShown = false;
    bool advancedOptionsExpanded = false;
    bool effectDropHovering = false;
};
