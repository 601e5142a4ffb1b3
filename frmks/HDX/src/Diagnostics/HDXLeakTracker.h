// HDXLeakTracker: a weak registry of objects, so that the ones still alive can be listed.
#pragma once

#include "platform/Foundation/Format.h"

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

// Register objects whose lifetime is in doubt; later, the list shows which of
// them are still alive. The registry never keeps an object alive. Any
// thread: the registry is guarded by one class-wide recursive lock, and
// objects are described only after it is released.
class HDXLeakTracker {
public:
    // Registers the object weakly; null is ignored, and an object already
    // registered is registered once.
    template<typename T>
    static void addObject(const std::shared_ptr<T>& object)
    {
        if (object)
            addEntry(std::shared_ptr<const void>(object, object.get()), &describe<T>);
    }

    // The registered objects still alive, by address, ascending.
    static std::vector<std::shared_ptr<const void>> allObjects();
    // "<class name>::<description>" for each registered object still alive,
    // sorted without regard to case. The class name is the object's
    // className() when it has one, else its dynamic type; the description is
    // its description() when it has one, else "<class name: address>".
    static std::vector<std::string> allObjectDescriptions();

    static std::string demangledName(const std::type_info& type);

private:
    using Describer = std::string (*)(const void* object);

    template<typename T>
    static std::string describe(const void* pointer)
    {
        const T& object = *static_cast<const T*>(pointer);
        std::string className;
        if constexpr (requires { object.className(); })
            className = std::string(object.className());
        else
            className = demangledName(typeid(object));
        if constexpr (platform::foundation::Describable<T>)
            return className + "::" + std::string(object.description());
        else
            return className + "::" + platform::foundation::format("<%@: %p>", className, pointer);
    }

    static void addEntry(std::shared_ptr<const void> object, Describer describer);
};
