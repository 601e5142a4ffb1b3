// QXMarkupText: the text of a markup attribute, fixed or bound to the model through a binding box.
#pragma once

// A string literal (plain or built with std::format) gives a fixed text. A
// modifier stores a fixed text under its key and a bound one under the key's
// key-path twin ("qxToolTip" or "qxToolTipKeyPath"), leaving the other key
// out. Main thread, as markup is built.
//
//     node = QXMarkupText("Edit name").store(node, "qxToolTip");
//     node = QXMarkupText::bound(binding).store(node, "qxToolTip");   // under "qxToolTipKeyPath"

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "QXMarkupBindingBox.h"
#include "QXMarkupNode.h"

class QXMarkupText {
public:
    QXMarkupText(const char* text) : m_text(std::string(text)) { }
    QXMarkupText(std::string text) : m_text(std::move(text)) { }
    static QXMarkupText bound(std::shared_ptr<QXMarkupBindingBox> binding) { return QXMarkupText(std::move(binding)); }

    bool isFixed() const { return std::holds_alternative<std::string>(m_text); }
    // The fixed text; empty for a bound one.
    std::string fixedText() const { return isFixed() ? std::get<std::string>(m_text) : std::string(); }
    const std::shared_ptr<QXMarkupBindingBox>* binding() const { return std::get_if<std::shared_ptr<QXMarkupBindingBox>>(&m_text); }

    // The node with this text under `key` (fixed) or `key` + "KeyPath" (bound), the other key removed.
    QXMarkupNode store(const QXMarkupNode& node, std::string_view key) const;

private:
    explicit QXMarkupText(std::shared_ptr<QXMarkupBindingBox> binding) : m_text(std::move(binding)) { }
    std::variant<std::string, std::shared_ptr<QXMarkupBindingBox>> m_text;
};
