/*
 * Passes reads and writes of undefined keys to the model, holding it strongly through the call; a
 * model already gone gives an empty value or false.
 */
#include "TNQXPopoverRootFace.h"

platform::observation::AnyValue TNQXPopoverRootFace::valueForUndefinedKey(const std::string& key) const
{
    const std::shared_ptr<QXModelBase> presented = model();
    return presented ? presented->valueForKey(key) : platform::observation::AnyValue();
}

bool TNQXPopoverRootFace::setValueForUndefinedKey(const platform::observation::AnyValue& value, const std::string& key)
{
    const std::shared_ptr<QXModelBase> presented = model();
    return presented && presented->setValueForKey(value, key);
}
