// VLAURemoteViewBridgeChange: the coder keys "key", "value" and "local".
#include "VLAURemoteViewBridgeChange.h"

using platform::Result;
using platform::foundation::Dictionary;
using platform::foundation::Value;

Value VLAURemoteViewBridgeChange::encode() const
{
    Dictionary object = VLAURemoteViewObject(className);
    object.set("key", Value(key));
    if (!value.isNull())
        object.set("value", value);
    object.set("local", Value(originatesLocally));
    return Value(std::move(object));
}

Result<VLAURemoteViewBridgeChange> VLAURemoteViewBridgeChange::decode(const Value& value,
    const VLAURemoteViewClassSet& valueClasses)
{
    if (VLAURemoteViewObjectClass(value) != className)
        return VLAURemoteViewDecodingError(std::string("object for ") + className);
    const Dictionary& object = *value.dictionary();
    VLAURemoteViewBridgeChange change;
    auto key = VLAURemoteViewReadString(object, "key");
    if (!key || !*key)
        return VLAURemoteViewDecodingError("bridge change key");
    change.key = **key;
    auto changed = VLAURemoteViewReadObject(object, "value", valueClasses);
    if (!changed)
        return changed.error();
    change.value = *changed;
    auto local = VLAURemoteViewReadBool(object, "local");
    if (!local)
        return local.error();
    change.originatesLocally = *local;
    return change;
}
