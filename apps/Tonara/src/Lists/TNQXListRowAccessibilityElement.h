// TNQXListRowAccessibilityElement: the element assistive technologies see for a list row that has no view built,
// answering from the list's own data.
#pragma once

// Only a list makes one, for a row key, and keeps it while the key belongs to
// its items, so a client asking twice meets the same object. The element holds
// its list weakly: once the list is gone it answers no label, no value, index
// 0, not selected and the zero rect. Main thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/AppKit/AccessibilityObject.h"

class TNQXListView;

class TNQXListRowAccessibilityElement final : public platform::appkit::AccessibilityCustomElement {
public:
    // The list's alone: no element is made without its list and key.
    class MadeByList {
        MadeByList() = default;
        friend class TNQXListView;
    };
    TNQXListRowAccessibilityElement(MadeByList, const std::shared_ptr<TNQXListView>& list, std::string key);

    std::shared_ptr<TNQXListView> list() const { return m_list.lock(); }
    const std::string& key() const { return m_key; }

    bool isAccessibilityElement() const override { return true; }
    bool isAccessibilityEnabled() const { return true; }
    std::shared_ptr<platform::appkit::AccessibilityObject> accessibilityParent() const override;
    std::string accessibilityRole() const override { return platform::appkit::kAccessibilityRowRole; }
    std::optional<std::string> accessibilityLabel() const override;
    std::optional<platform::foundation::Value> accessibilityValue() const override;
    CGRect accessibilityFrame() const override;
    long accessibilityIndex() const;
    bool isAccessibilitySelected() const;
    // Selecting makes the row the only selected one and scrolls it in; deselecting is ignored.
    void setAccessibilitySelected(bool selected);

private:
    std::weak_ptr<TNQXListView> m_list;
    std::string m_key;
};
