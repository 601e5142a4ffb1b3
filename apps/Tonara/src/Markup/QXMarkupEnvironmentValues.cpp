// QXMarkupEnvironmentValues: environments filed, attached and inherited.
#include "QXMarkupEnvironmentValues.h"

#include <vector>

#include "platform/AppKit/View.h"

#include "QXModelBase.h"

// Only its address serves as the key, the value is never read. The extern declaration in the
// header gives this constant external linkage, so all files share one address.
const char QXMarkupEnvironmentAssociationKey = 0;

std::type_index QXEnvironmentTypeIdentifier(const QXModelBase& object)
{
    return std::type_index(typeid(object));
}

QXMarkupEnvironmentValues::QXMarkupEnvironmentValues(std::shared_ptr<QXModelBase> object)
{
    if (object) {
        // Taken in its own statement, before `object` is moved from.
        auto identifier = QXEnvironmentTypeIdentifier(*object);
        m_values.emplace(identifier, std::move(object));
    }
}

std::string QXMarkupEnvironmentValues::objectDescription() const
{
    std::string text = "<QXMarkupEnvironmentValues";
    // Entries follow the order of std::type_index, which the standard does not fix between runs.
    // The null test covers maps passed in ready-made.
    for (const auto& [identifier, object] : m_values)
        text += " " + (object ? object->className() : std::string("nil"));
    return text + ">";
}

bool QXMarkupEnvironmentValues::isEqualToObject(const platform::foundation::ObjectValue& other) const
{
    const auto* values = dynamic_cast<const QXMarkupEnvironmentValues*>(&other);
    // Objects compare by pointer, so two separate models with equal contents differ.
    return values && values->m_values == m_values;
}

size_t QXMarkupEnvironmentValues::objectHash() const
{
    size_t hash = m_values.size();
    // Hashes the same classes and addresses that equality compares, so equal environments hash
    // alike.
    for (const auto& [identifier, object] : m_values)
        hash = hash * 31 + identifier.hash_code() + std::hash<const void*>()(object.get());
    return hash;
}

void QXAttachEnvironment(platform::appkit::View& view, QXMarkupEnvironment values)
{
    if (values.empty()) {
        view.setAssociatedObject(&QXMarkupEnvironmentAssociationKey, nullptr);
        return;
    }
    view.setAssociatedObject(&QXMarkupEnvironmentAssociationKey, std::make_shared<QXMarkupEnvironment>(std::move(values)));
}

std::shared_ptr<const QXMarkupEnvironment> QXAttachedEnvironment(const platform::appkit::View& view)
{
    // The cast is unchecked: whatever is attached under this key must be a QXMarkupEnvironment.
    // With nothing attached the result is null.
    return std::static_pointer_cast<const QXMarkupEnvironment>(view.associatedObject(&QXMarkupEnvironmentAssociationKey));
}

// If an ancestor files A as x and B as y, and the view files A as z, the result is A as z and B as
// y. A nearer null entry also replaces a farther object.
QXMarkupEnvironment QXInheritedEnvironmentValues(const platform::appkit::View& view)
{
    std::vector<std::shared_ptr<const QXMarkupEnvironment>> chain;
    if (auto own = QXAttachedEnvironment(view))
        chain.push_back(std::move(own));
    for (auto ancestor = view.superview(); ancestor; ancestor = ancestor->superview())
        if (auto carried = QXAttachedEnvironment(*ancestor))
            chain.push_back(std::move(carried));
    QXMarkupEnvironment merged;
    // Outermost first, so that each nearer view's entry replaces a farther one.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const auto& [identifier, object] : **it)
            merged[identifier] = object;
    return merged;
}
