// TNQXSourceDropDestination: the action and binding run for their view, and the drop target's node.
#include "TNQXSourceDropDestination.h"

#include "platform/Foundation/Array.h"
#include "platform/Observation/AnyValue.h"

#include "QXClasses.h"
#include "QXEnclosingModel.h"
#include "QXEnvironmentRuntime.h"
#include "TNModelSource.h"

namespace {

// The view on top of the thread's view stack for the scope's lifetime.
class CurrentView {
public:
    // The destructor's pop matches this push on an early return or an exception too. Copying is
    // deleted because a copy would pop a second time for a single push.
    explicit CurrentView(const std::shared_ptr<platform::appkit::View>& view) { QXEnvironmentRuntime::pushView(view); }
    ~CurrentView() { QXEnvironmentRuntime::popView(); }
    CurrentView(const CurrentView&) = delete;
    CurrentView& operator=(const CurrentView&) = delete;
};

// The lookup starts from the view stack and takes no view of its own, so the view is pushed just
// for this call. The result can be null, and both binding closures check for that.
std::shared_ptr<TNModelSource> enclosingSource(const std::shared_ptr<platform::appkit::View>& view)
{
    CurrentView scope(view);
    return enclosingModelOfType<TNModelSource>();
}

} // namespace

bool TNQXSourceDropDestinationAction::performOn(
    const std::shared_ptr<platform::appkit::View>& view, const Providers& providers) const
{
    if (!m_action)
        return false;
    // Lives until the action's answer has been computed, so lookups made inside the action start
    // from this view.
    CurrentView scope(view);
    return m_action(providers);
}

// The result matters to setDropTargeted, which announces a model change only on true.
bool TNQXSourceDropDestinationBinding::set(bool flag, const std::shared_ptr<platform::appkit::View>& view) const
{
    if (value(view) == flag)
        return false;
    m_setValue(flag, view);
    return true;
}

namespace TNQXSourceDropDestination {

QXMarkupNode dropDestination(const std::vector<std::string>& types, const std::string& targetedKeyPath,
    TNQXSourceDropDestinationAction::Action action, const QXMarkupContent& content)
{
    using platform::foundation::Value;
    platform::foundation::Array identifiers;
    for (const std::string& type : types)
        identifiers.append(Value(type));
    // Each closure keeps its own copy of the key path and looks the source up on every call, so a
    // view bound to another source later reads and writes that one.
    auto binding = std::make_shared<TNQXSourceDropDestinationBinding>(
        [targetedKeyPath](const std::shared_ptr<platform::appkit::View>& view) {
            std::shared_ptr<TNModelSource> source = enclosingSource(view);
            // Held while read: the flag lives in the value's own storage.
            const platform::observation::AnyValue value = source ? source->valueForKeyPath(targetedKeyPath) : platform::observation::AnyValue();
            // Without a source, or without a Boolean at the path, the flag reads as false, so
            // set(false) then writes nothing.
            const bool* flag = value.get<bool>();
            return flag && *flag;
        },
        [targetedKeyPath](bool flag, const std::shared_ptr<platform::appkit::View>& view) {
            if (std::shared_ptr<TNModelSource> source = enclosingSource(view))
                source->setValueForKey(platform::observation::AnyValue(flag), targetedKeyPath);
        });
    MarkupDictionary attributes;
    attributes.set(kQXDropDestinationTypeIdentifiersKey, Value(std::move(identifiers)));
    attributes.set(kQXDropDestinationActionKey, Value(std::make_shared<TNQXSourceDropDestinationAction>(std::move(action))));
    // Leaving the key out is the signal: vlSetInfo finds no binding, and setDropTargeted uses the
    // row face.
    if (!targetedKeyPath.empty())
        attributes.set(kQXDropDestinationTargetedBindingKey, Value(std::move(binding)));
    return QXMarkupNode::wrappedContent(
        QXClass("TNQXSourceEffectDropTargetView"), "dropDestination", attributes, content);
}

} // namespace TNQXSourceDropDestination
