// QXComputedBinding: a bound attribute whose value a closure of ours computes from the view's model.
#pragma once

// Generic over the source class the closures read (QXModelBase or a class
// derived from it) and the value type (text, truth value, double or list of
// texts, QXBindingValue.h). Making one makes its functions in the shared
// script context at once (main thread): the getter, and with a set closure
// the setter, whose callables hold the label and the closures for as long as
// the functions live. The bound value is the getter alone, or
// {"get": getter, "set": setter}; copies share the functions.
//
// When the runtime calls them, the object it passes is checked against the
// source class (an object of the class or a subclass, or a face over a model
// of it, whose model is then the source); the base class takes any object
// unchanged. A source of another class, and a value to set that does not
// decode as the value type, are logged as "[QXComputedBinding] <message>"
// and otherwise ignored. The source classes' names are declared beside the
// members that use them (QXComputedBindingMembers.h).
//
//     auto title = std::make_shared<TNModelSourceTextBinding>("QXComputedBinding",
//         [](TNModelSource& source) { return source.name(); });
//     node.set("axTitleKeyPath", Value(title));

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/Foundation/SystemLog.h"

#include "QXBindingValue.h"
#include "QXMarkupBindingBox.h"
#include "QXModelBase.h"
#include "QXModelFace.h"
#include "QXScriptContext.h"

// The name a mismatch diagnostic expects, as the class gives it.
template<typename Source>
struct QXComputedBindingSourceName;

template<>
struct QXComputedBindingSourceName<QXModelBase> {
    static constexpr const char* value = "QXModelBase";
};

inline void QXComputedBindingLog(const std::string& message)
{
    platform::foundation::systemLog("[QXComputedBinding] " + message);
}

template<typename Source, typename T>
class QXComputedBinding final : public QXMarkupBindingBox {
public:
    using Get = std::function<T(Source& source)>;
    using Set = std::function<void(Source& source, const T& value)>;

    QXComputedBinding(std::string label, Get get, Set set = nullptr)
    {
        static_assert(std::is_base_of_v<QXModelBase, Source>, "a computed binding reads a model class");
        auto& context = QXScriptContext::shared();
        auto getter = context.functionWithGetter([label, get = std::move(get)](const std::shared_ptr<QXModelBase>& object) {
            return typedGet(object, label, get);
        });
        if (!set) {
            m_markup = MarkupValue(getter);
            return;
        }
        auto setter = context.functionWithSetter(
            [label = std::move(label), set = std::move(set)](const std::shared_ptr<QXModelBase>& object,
                std::optional<MarkupValue> value) { typedSet(object, value, label, set); });
        m_markup = MarkupValue(MarkupDictionary{{"get", MarkupValue(getter)}, {"set", MarkupValue(setter)}});
    }

    const MarkupValue& markup() const { return m_markup; }
    MarkupValue boundValue() const override { return m_markup; }
    std::string objectTypeName() const override { return "computed binding"; }

    // The source `object` stands for, or none after logging the mismatch.
    static std::shared_ptr<Source> resolvedSource(const std::shared_ptr<QXModelBase>& object, const std::string& label)
    {
        if constexpr (std::is_same_v<Source, QXModelBase>) {
            return object;
        } else {
            if (auto own = std::dynamic_pointer_cast<Source>(object))
                return own;
            if (auto face = std::dynamic_pointer_cast<QXModelFace>(object))
                if (auto model = std::dynamic_pointer_cast<Source>(face->model()))
                    return model;
            QXComputedBindingLog(label + " received " + (object ? object->className() : std::string("nil")) + "; expected "
                + QXComputedBindingSourceName<Source>::value);
            return nullptr;
        }
    }

    // The closure's value as the bridge's object; none when the source check fails.
    static std::optional<MarkupValue> typedGet(const std::shared_ptr<QXModelBase>& object, const std::string& label, const Get& get)
    {
        auto source = resolvedSource(object, label);
        if (!source)
            return std::nullopt;
        return QXBindingValue<T>::bindingValue(get(*source));
    }

    static void typedSet(const std::shared_ptr<QXModelBase>& object, const std::optional<MarkupValue>& value,
        const std::string& label, const Set& set)
    {
        auto source = resolvedSource(object, label);
        if (!source)
            return;
        auto decoded = QXBindingValue<T>::fromBindingValue(value);
        if (!decoded) {
            QXComputedBindingLog(label + " could not decode " + (value ? "Optional(" + value->description() + ")" : "nil")
                + " as " + QXBindingValue<T>::typeName);
            return;
        }
        set(*source, *decoded);
    }

private:
    MarkupValue m_markup;
};
