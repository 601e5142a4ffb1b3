// QXMarkup: any markup value (a node, a list of nodes, a type with a markup body) seen as the one node that stands for it.
#pragma once

// A list of nodes stands for exactly its one node, or for a vertical stack
// of its nodes when it holds none or several; a type with a markup body
// (a `markup()` member yielding nodes) stands for its body's list. The
// modifiers here apply to that node, evaluating the value once. Main thread.
//
//     struct MuteButton { std::vector<QXMarkupNode> markup() const; };
//     QXMarkupNode face = QXMarkup::size(MuteButton{}, 24, 24);

#include <concepts>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "QXMarkupNode.h"
#include "QXPainterSlot.h"

template<class T>
concept QXMarkupBody = requires(const T& value) {
    { value.markup() } -> std::convertible_to<std::vector<QXMarkupNode>>;
};

template<class T>
concept QXMarkupValue
    = std::same_as<T, QXMarkupNode> || std::same_as<T, std::vector<QXMarkupNode>> || QXMarkupBody<T>;

class QXMarkup {
public:
    using FlexEdit = std::function<void(MarkupDictionary& flex)>;

    static QXMarkupNode markupNode(const QXMarkupNode& node) { return node; }
    static QXMarkupNode markupNode(const std::vector<QXMarkupNode>& nodes) { return QXMarkupNode::reduced(nodes); }
    template<QXMarkupBody T>
    static QXMarkupNode markupNode(const T& value)
    {
        return QXMarkupNode::reduced(value.markup());
    }

    template<QXMarkupValue T>
    static QXMarkupNode attribute(const T& value, std::string_view key, const MarkupValue& attributeValue)
    {
        return markupNode(value).attribute(key, attributeValue);
    }
    template<QXMarkupValue T>
    static QXMarkupNode painter(const T& value, QXPainterSlot slot, const MarkupValue& painterValue)
    {
        return attribute(value, infoKey(slot), painterValue);
    }
    // The value's node with `edit` applied to its layout dictionary, written back.
    template<QXMarkupValue T>
    static QXMarkupNode editFlex(const T& value, const FlexEdit& edit)
    {
        QXMarkupNode node = markupNode(value);
        MarkupDictionary flex = node.flex();
        edit(flex);
        return node.withFlex(std::move(flex));
    }
    template<QXMarkupValue T>
    static QXMarkupNode hug(const T& value, QXMarkupAxis axes)
    {
        return editFlex(value, [axes](MarkupDictionary& flex) { QXMarkupNode::flexSetHugStretch(flex, axes, true, 0); });
    }
    template<QXMarkupValue T>
    static QXMarkupNode size(const T& value, std::optional<double> width, std::optional<double> height,
        std::optional<QXMarkupAlignment> alignment = std::nullopt)
    {
        return markupNode(value).size(width, height, alignment);
    }
    template<QXMarkupValue T>
    static QXMarkupNode stretch(const T& value, QXMarkupAxis axes)
    {
        return markupNode(value).stretch(axes);
    }
    template<QXMarkupValue T>
    static QXMarkupNode padding(const T& value, double leading, double top, double trailing, double bottom,
        double horizontal, double vertical)
    {
        return markupNode(value).padding(leading, top, trailing, bottom, horizontal, vertical);
    }

    // The one-node list a declarative host is given: the value's node in a
    // plain "view" wrapper hugging both axes.
    template<QXMarkupValue T>
    static std::vector<QXMarkupNode> hostedContent(const T& value)
    {
        return {hostWrapper(markupNode(value))};
    }
    static std::vector<QXMarkupNode> hostedContent(const QXMarkupContent& content)
    {
        return {hostWrapper(QXMarkupNode::reduced(content()))};
    }

private:
    static QXMarkupNode hostWrapper(QXMarkupNode node);
};
