// QXMarkupEnvironmentValues: the environment objects a markup subtree carries, and the environment views attach and inherit.
#pragma once

// An environment is a dictionary from a class's identity to an object, in
// practice the models a subtree's code finds by class. A view carries at
// most one, attached under the one key every writer and reader shares
// (QXMarkupEnvironmentAssociationKey), and inherits those of its ancestors:
// the nearer view's entry for a class wins. Only environments are ever
// attached under the key, so a value of another kind cannot sit there.
// Main thread.
//
//     QXAttachEnvironment(*host, QXMarkupEnvironmentValues(source).values());
//     auto environment = QXInheritedEnvironmentValues(*row);   // the source, unless a nearer view files another

#include <map>
#include <memory>
#include <typeindex>

#include "platform/Foundation/Value.h"

namespace platform::appkit {
class View;
}
class QXModelBase;

using QXMarkupEnvironment = std::map<std::type_index, std::shared_ptr<QXModelBase>>;

// The identity a class's objects are filed under: the object's own class.
std::type_index QXEnvironmentTypeIdentifier(const QXModelBase& object);

// The value of "qxEnvironmentValues" on a flex-layout host's node.
class QXMarkupEnvironmentValues : public platform::foundation::ObjectValue {
public:
    // One entry, filed under the object's own class. A null object files nothing.
    explicit QXMarkupEnvironmentValues(std::shared_ptr<QXModelBase> object);
    explicit QXMarkupEnvironmentValues(QXMarkupEnvironment values) : m_values(std::move(values)) { }

    const QXMarkupEnvironment& values() const { return m_values; }

    std::string objectTypeName() const override { return "QXMarkupEnvironmentValues"; }
    std::string objectDescription() const override;
    // Equal when both file the same objects under the same classes, so that
    // markup compiled twice around one model compares equal.
    bool isEqualToObject(const platform::foundation::ObjectValue& other) const override;
    size_t objectHash() const override;

private:
    QXMarkupEnvironment m_values;
};

// The one key environments are attached to views under.
extern const char QXMarkupEnvironmentAssociationKey;

// Replaces the environment `view` carries; an empty one removes it.
void QXAttachEnvironment(platform::appkit::View& view, QXMarkupEnvironment values);
// The environment `view` itself carries, or none.
std::shared_ptr<const QXMarkupEnvironment> QXAttachedEnvironment(const platform::appkit::View& view);
// The environments of `view` and all its ancestors merged, the nearer view's entry for a class winning.
QXMarkupEnvironment QXInheritedEnvironmentValues(const platform::appkit::View& view);
