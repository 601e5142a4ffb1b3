// QXMarkupAccessibilityActionList: the named custom actions markup keeps for a view under "axCustomActions".
#pragma once

// Immutable once made: adding an action makes a new list of the old entries
// and the new one, so a node's earlier list is never changed under a view
// that holds it. There is no empty list made without entries. Any thread may
// read one; its actions run on the main thread.
//
//     auto list = QXMarkupAccessibilityActionList::create({{"Mute", QXBuilderAction::initWithViewBlock(mute)}});
//     Dictionary{{"axCustomActions", Value(list)}};

#include <memory>
#include <string>
#include <vector>

#include "QXBuilderAction.h"
#include "platform/Foundation/ObjectValue.h"
#include "platform/Foundation/Value.h"

class QXMarkupAccessibilityActionList : public platform::foundation::ObjectValue {
public:
    struct Entry {
        std::string name;
        std::shared_ptr<QXBuilderAction> action;
    };

    QXMarkupAccessibilityActionList() = delete;
    explicit QXMarkupAccessibilityActionList(std::vector<Entry> entries) : m_entries(std::move(entries)) { }
    static std::shared_ptr<QXMarkupAccessibilityActionList> create(std::vector<Entry> entries)
    {
        return std::make_shared<QXMarkupAccessibilityActionList>(std::move(entries));
    }

    const std::vector<Entry>& entries() const { return m_entries; }
    // The list `value` holds, or none.
    static std::shared_ptr<QXMarkupAccessibilityActionList> fromValue(const platform::foundation::Value* value)
    {
        return value ? value->objectAs<QXMarkupAccessibilityActionList>() : nullptr;
    }

    std::string objectTypeName() const override { return "QXMarkupAccessibilityActionList"; }

private:
    const std::vector<Entry> m_entries;
};
