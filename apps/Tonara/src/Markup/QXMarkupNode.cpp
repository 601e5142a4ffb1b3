// QXMarkupNode: the write rule and the readers of info values.
#include "QXMarkupNode.h"

#include <cmath>

#include "platform/ObjectRuntime/ClassRegistry.h"

#include "QXClasses.h"
#include "QXMarkupBindingBox.h"
#include "QXMarkupNodeValue.h"
#include "QXMarkupPainter.h"

using platform::foundation::Value;

// Returns a copy, so edits to it reach the node only when the caller writes the dictionary back.
MarkupDictionary markupDictionary(const MarkupDictionary& dictionary, std::string_view key)
{
    const Value* value = dictionary.find(key);
    if (value && value->isDictionary())
        return *value->dictionary();
    return {};
}

// Converts one step only: what a binding box carries is returned as it is, not passed through here
// again.
MarkupValue QXMarkupNode::infoValue(const MarkupValue& value)
{
    if (value.objectAs<QXMarkupPainter>())
        return QXMarkupPainter::infoValue(value);
    if (auto box = value.objectAs<QXMarkupBindingBox>())
        return box->boundValue();
    return value;
}

MarkupDictionary QXMarkupNode::infoAttributes(const MarkupDictionary& attributes)
{
    MarkupDictionary converted;
    for (const auto& entry : attributes) {
        Value value = infoValue(entry.value);
        // Tested after the conversion, so a box that carries null is dropped like a plain null.
        if (!value.isNull())
            converted.set(entry.key, std::move(value));
    }
    return converted;
}

// Pairs are applied in order by the write rule, so a later null pair also takes away what an
// earlier pair stored under its key.
MarkupDictionary QXMarkupNode::makeAttributes(std::initializer_list<std::pair<std::string_view, MarkupValue>> pairs)
{
    MarkupDictionary dictionary;
    for (const auto& [key, value] : pairs)
        writeAttribute(dictionary, key, value);
    return dictionary;
}

void QXMarkupNode::writeAttribute(MarkupDictionary& dictionary, std::string_view key, const MarkupValue& value)
{
    Value stored = infoValue(value);
    // The converted value decides, not the one passed in: a binding box carrying null removes the
    // key.
    if (stored.isNull())
        dictionary.remove(Value(key));
    else
        dictionary.set(Value(key), std::move(stored));
}

// Copies the whole node, children included, and edits the copy.
QXMarkupNode QXMarkupNode::attribute(std::string_view key, const MarkupValue& value) const
{
    QXMarkupNode node = *this;
    writeAttribute(node.attributes, key, value);
    return node;
}

std::optional<double> QXMarkupNode::infoNumber(const MarkupValue* value)
{
    if (!value)
        return std::nullopt;
    // A platform number object covers Booleans as well, as the platform's own equality does (true == 1).
    if (const auto* number = value->number())
        return number->doubleValue();
    if (auto flag = value->boolean())
        return *flag ? 1.0 : 0.0;
    return std::nullopt;
}

// A stored 0 and a missing key look the same here. Callers that must tell them apart use
// infoNumber().
double QXMarkupNode::flexNumber(std::string_view key, const MarkupDictionary& dictionary)
{
    return infoNumber(dictionary.find(key)).value_or(0);
}

// The first size found wins: with 15 in the fore painter and 12 in the text painter the answer is
// 15, and a "qxFontSize" directly in the dictionary comes before both.
std::optional<double> QXMarkupNode::infoFontSize(const MarkupDictionary& info)
{
    if (auto size = infoNumber(info.find("qxFontSize")))
        return size;
    // Only the painters that draw the node's text carry its font; a size in any other painter is not the node's.
    for (const char* painterKey : {"qxForePainter", "qxTextPainter"}) {
        const Value* painter = info.find(painterKey);
        if (!painter || !painter->isDictionary())
            continue;
        if (auto size = infoNumber(painter->dictionary()->find("qxFontSize")))
            return size;
    }
    return std::nullopt;
}

// Absence is settled first, then numbers, then matching kinds. So true equals 1, but 1 does not
// equal the string "1". Object values such as fonts and classes fall through to false, even when
// they are the same object.
bool QXMarkupNode::infoValuesEqual(const MarkupValue* a, const MarkupValue* b)
{
    bool aAbsent = !a || a->isNull();
    bool bAbsent = !b || b->isNull();
    if (aAbsent || bAbsent)
        return aAbsent && bAbsent;
    auto aNumber = infoNumber(a);
    auto bNumber = infoNumber(b);
    if (aNumber && bNumber)
        return *aNumber == *bNumber;   // A NaN equals nothing, itself included.
    if (a->isString() && b->isString())
        return *a->string() == *b->string();
    if ((a->isArray() && b->isArray()) || (a->isDictionary() && b->isDictionary()))
        return *a == *b;
    return false;
}

MarkupDictionary QXMarkupNode::flex() const
{
    return markupDictionary(attributes, "qxFlex");
}

// Stores the dictionary even when it is empty; the key is not removed.
QXMarkupNode QXMarkupNode::withFlex(MarkupDictionary flex) const
{
    QXMarkupNode node = *this;
    node.attributes.set(Value("qxFlex"), Value(std::move(flex)));
    return node;
}

QXMarkupNode QXMarkupNode::listAwareAccessibilityTitle(std::string_view title) const
{
    return listAwareAccessibility("axTitle", Value(title));
}

// Follows "qxDocumentView" one level down. When a list node is there, the list gets the keys and
// the scrolling node's own accessibility keys stay as they were.
QXMarkupNode QXMarkupNode::listAwareAccessibility(std::string_view key, const MarkupValue& value) const
{
    const Value* document = attributes.find("qxDocumentView");
    const QXMarkupNode* documentNode = document ? QXMarkupNodeValue::nodeIn(*document) : nullptr;
    if (documentNode && isListNode(documentNode->attributes)) {
        // The pointer leads into this node's own attributes, so the list is changed as a copy,
        // then put in a new value on a copy of this node.
        QXMarkupNode titled = documentNode->attribute("axIsIgnored", false).attribute(key, value);
        return attribute("qxDocumentView", QXMarkupNodeValue::make(std::move(titled)));
    }
    // "axIsIgnored" is written first, so a caller passing that very key has its value win. A null
    // value removes the key but still leaves the node not ignored.
    return attribute("axIsIgnored", false).attribute(key, value);
}
