// QXMarkupNodeValue: a node held as an attribute value, for the templates and documents the compiler builds in place.
#pragma once

// Attributes such as "qxDocumentView" and "qxListItemView" hold a whole node
// rather than its info; the compiler compiles it where it sits. A node value
// is equal to another when their nodes are equal. Any thread.

#include <memory>
#include <string>

#include "platform/Foundation/ObjectValue.h"

#include "QXMarkupNode.h"

class QXMarkupNodeValue final : public platform::foundation::ObjectValue {
public:
    explicit QXMarkupNodeValue(QXMarkupNode node) : m_node(std::move(node)) { }

    static MarkupValue make(QXMarkupNode node);
    // The node `value` holds, or none when it holds no node.
    static const QXMarkupNode* nodeIn(const MarkupValue& value);

    const QXMarkupNode& node() const { return m_node; }

    std::string objectTypeName() const override { return "node"; }
    bool isEqualToObject(const platform::foundation::ObjectValue& other) const override;
    size_t objectHash() const override;

private:
    const QXMarkupNode m_node;
};
