// TNQXListRowAccessibilityElement: an unbuilt row's element, answered by its list.
#include "TNQXListRowAccessibilityElement.h"

#include "TNQXListView.h"

// Answers accessibility questions by locking the weak list pointer for the length of the call and
// asking the list under the stored key. No answer is cached, so a row whose index, frame or label
// has changed is described as it is now. Setting the selection is the one path that changes the
// list: the key becomes an index, the index an item, and that item is selected before its row is
// revealed.
TNQXListRowAccessibilityElement::TNQXListRowAccessibilityElement(
    MadeByList, const std::shared_ptr<TNQXListView>& list, std::string key)
    : m_list(list), m_key(std::move(key))
{
}

std::shared_ptr<platform::appkit::AccessibilityObject> TNQXListRowAccessibilityElement::accessibilityParent() const
{
    return list();
}

std::optional<std::string> TNQXListRowAccessibilityElement::accessibilityLabel() const
{
    auto owner = list();
    return owner ? owner->proxyLabel(m_key) : std::nullopt;
}

std::optional<platform::foundation::Value> TNQXListRowAccessibilityElement::accessibilityValue() const
{
    auto owner = list();
    auto value = owner ? owner->proxyValue(m_key) : std::nullopt;
    if (!value)
        return std::nullopt;
    return platform::foundation::Value(*value);
}

CGRect TNQXListRowAccessibilityElement::accessibilityFrame() const
{
    auto owner = list();
    return owner ? owner->rowScreenRect(m_key) : CGRectZero;
}

long TNQXListRowAccessibilityElement::accessibilityIndex() const
{
    auto owner = list();
    return owner ? owner->accessibilityIndexOfKey(m_key) : 0;
}

bool TNQXListRowAccessibilityElement::isAccessibilitySelected() const
{
    auto owner = list();
    return owner && owner->proxyIsSelected(m_key);
}

void TNQXListRowAccessibilityElement::setAccessibilitySelected(bool selected)
{
    auto owner = list();
    if (!selected || !owner)
        return;
    auto index = owner->indexForKey(m_key);
    // A key no longer among the items, or an index past their end, leaves both selection and
    // scroll position untouched.
    if (!index || !owner->items() || *index >= owner->items()->size())
        return;
    owner->selectAsOnly((*owner->items())[*index]);
    owner->revealRowForAccessibility(m_key);
}
