// QXSelection: the selected uids of one scope, with an anchor, extension by order and the uid to reveal.
#pragma once

// A model itself: its change observers hear every change of the selection,
// which selectionChangeCount() counts, and every request to reveal. Empty uids are never selected.
// Main queue only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QXModelBase.h"

class QXSelection : public QXModelBase {
public:
    std::string className() const override { return "QXSelection"; }

    // In the order they were selected.
    const std::vector<std::string>& selectedUIDs() const { return m_selected; }
    bool isSelectedUID(const std::string& uid) const;
    bool isEmpty() const { return m_selected.empty(); }
    size_t selectedCount() const { return m_selected.size(); }
    void addUID(const std::string& uid);
    void removeUID(const std::string& uid);
    // Replaces the selection, keeping the anchor when it stays selected.
    void setSelectedUIDs(const std::vector<std::string>& uids);
    void clear();

    const std::string& anchorUID() const { return m_anchor; }
    // Selects `uid` alone and makes it the anchor; the empty uid clears.
    void selectAsAnchor(const std::string& uid);
    // Selects `uid` alone and makes it the anchor, as selectAsAnchor() does:
    // a selection made by a click is where a later extension starts.
    void selectOnlyUID(const std::string& uid) { selectAsAnchor(uid); }
    // Adds `uid` to the selection, the rest kept, and makes it the anchor; the empty uid changes nothing.
    void addAsAnchor(const std::string& uid);
    // Adds `uid` to the selection, keeping the anchor (addUID by its other name).
    void addExtensionUID(const std::string& uid) { addUID(uid); }
    // Selects the run of `order` from the anchor to `uid`, both included,
    // keeping the anchor. Without an anchor in `order`, `uid` becomes it.
    void extendSelectionTo(const std::string& uid, const std::vector<std::string>& order);
    void extendTo(const std::string& uid, const std::vector<std::string>& order) { extendSelectionTo(uid, order); }
    // The uid one step past the end of the selected run that lies farthest
    // from the anchor, towards the end of `order` (forward) or its start;
    // none at that end of `order`, without an anchor in `order`, or with
    // nothing of `order` selected.
    std::optional<std::string> uidForExtensionInOrder(const std::vector<std::string>& order, bool forward) const;

    // Selects every uid of `order` (the empty ones left out), in that order;
    // the anchor stays when it is among them, else the first becomes it.
    void selectAllInOrder(const std::vector<std::string>& order);

    const std::string& revealUID() const { return m_reveal; }
    // The empty uid clears the request.
    void setRevealUID(const std::string& uid);

    uint64_t selectionChangeCount() const { return m_changeCount; }

private:
    void changed();

    std::vector<std::string> m_selected;
    std::string m_anchor;
    std::string m_reveal;
    uint64_t m_changeCount = 0;
};
