// platform::runtime::ClassRegistry: the classes a process can find by name at run time, as a dynamic object runtime offers.
#include "ClassRegistry.h"
#include "ClassImages.h"

#include <algorithm>
#include <cstdint>

namespace platform::runtime {

namespace {

// Keeps one process-wide table of classes by name and implements the objects and classes found
// through it. Registering, declaring and removing classes all update the table, the registration
// numbers and the image tags together under the registry's mutex, and classesInImageOrder later
// sorts by those numbers. Each object or class guards its own methods, protocols and maker with a
// separate mutex. Callbacks are copied out under that mutex and run after it is released, so they
// may call back into this code.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<RuntimeClass>, std::less<>> classes;   // Guarded by mutex.
    // Guarded by mutex: when each class was registered, and its image.
    std::map<const RuntimeClass*, uint64_t> registered;
    std::map<const RuntimeClass*, ClassImage> images;
    // Grows with each registration and is never reused, so no two registered classes share a
    // number.
    uint64_t nextRegistration = 0;

    void noteRegistered(const RuntimeClass* cls) { registered[cls] = nextRegistration++; }
    // Both maps are keyed by address. An entry left behind could be picked up by a new class
    // allocated where the old one had been.
    void forget(const RuntimeClass* cls)
    {
        registered.erase(cls);
        images.erase(cls);
    }
};

// The table is built on first use, so classes can be registered from static initialisers in other
// files, whatever order those run in.
Registry& registry()
{
    static auto* shared = new Registry();   // Never destroyed: looked up until the process ends.
    return *shared;
}

} // namespace

void RuntimeObject::addMethod(std::string selector, Method method)
{
    std::lock_guard lock(m_mutex);
    // Adding a selector that is already there replaces its method.
    m_methods[std::move(selector)] = std::move(method);
}

bool RuntimeObject::respondsToSelector(std::string_view selector) const
{
    std::lock_guard lock(m_mutex);
    return m_methods.find(selector) != m_methods.end();
}

Result<foundation::Value> RuntimeObject::sendMessage(std::string_view selector, const foundation::Value& argument) const
{
    // The method is copied so that it can run unlocked; it may then add methods or send messages
    // to this same object.
    Method method;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_methods.find(selector);
        if (found != m_methods.end())
            method = found->second;
    }
    // A selector that was never added and one stored with an empty method both end here, as an
    // error value rather than an exception.
    if (!method)
        return Error{"platform.runtime", 1, "unrecognized selector " + std::string(selector)};
    return method(argument);
}

bool RuntimeClass::conformsToProtocol(std::string_view protocol) const
{
    {
        // The lock covers only this class's own set and is released before the superclass is
        // asked, so the walk never holds two class locks at once.
        std::lock_guard lock(m_mutex);
        if (m_protocols.find(protocol) != m_protocols.end())
            return true;
    }
    // What a class conforms to, its subclasses conform to.
    return m_runtimeSuperclass && m_runtimeSuperclass->conformsToProtocol(protocol);
}

bool RuntimeClass::isSubclassOfClassNamed(std::string_view name) const
{
    // The walk starts at the class itself, so a class counts as a subclass of its own name.
    for (const RuntimeClass* cls = this; cls; cls = cls->m_runtimeSuperclass.get()) {
        if (cls->m_name == name)
            return true;
    }
    return false;
}

bool RuntimeClass::addProtocol(std::string_view protocol)
{
    std::lock_guard lock(m_mutex);
    // This test comes before the refusal, so a class that refuses new protocols still answers true
    // for one it has. Only its own set is consulted: a refusing class answers false even for a
    // protocol it inherits.
    if (m_protocols.find(protocol) != m_protocols.end())
        return true;
    if (m_refusesNewProtocols)
        return false;
    m_protocols.emplace(protocol);
    return true;
}

void RuntimeClass::setRefusesNewProtocols(bool refuses)
{
    std::lock_guard lock(m_mutex);
    // Protocols already added stay; the flag affects later additions only.
    m_refusesNewProtocols = refuses;
}

bool RuntimeClass::isSubclassOfClass(const RuntimeClass& other) const
{
    for (const RuntimeClass* cls = this; cls; cls = cls->m_runtimeSuperclass.get()) {
        // Compares identity, not name. After another class is registered under the same name,
        // subclasses of the old one still match the old object here, while isSubclassOfClassNamed
        // goes by the name they share.
        if (cls == &other)
            return true;
    }
    return false;
}

void RuntimeClass::setMaker(Maker maker)
{
    std::lock_guard lock(m_mutex);
    m_maker = std::move(maker);
}

bool RuntimeClass::hasMaker() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<bool>(m_maker);
}

std::shared_ptr<RuntimeInstance> RuntimeClass::makeInstance() const
{
    // Only this class's own maker is used. Without one the result is null, even if a superclass
    // has a maker.
    Maker maker;
    {
        std::lock_guard lock(m_mutex);
        maker = m_maker;
    }
    // Called unlocked: a maker may look classes up or bind makers itself.
    return maker ? maker() : nullptr;
}

void RuntimeClass::addClassMethod(std::string selector, ClassMethod method)
{
    std::lock_guard lock(m_mutex);
    m_classMethods[std::move(selector)] = std::move(method);
}

std::shared_ptr<RuntimeObject> RuntimeClass::sendClassMessage(std::string_view selector) const
{
    ClassMethod method;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_classMethods.find(selector);
        // A missing selector gives null, not an error as in sendMessage, and the superclass isn't
        // searched. A caller can't tell this from a method that returned null.
        if (found == m_classMethods.end())
            return nullptr;
        method = found->second;
    }
    return method();
}

std::shared_ptr<RuntimeClass> ClassRegistry::lookUpClass(std::string_view name)
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    auto found = shared.classes.find(name);
    // The caller gets shared ownership, so the class stays usable after it is unregistered or
    // replaced.
    return found == shared.classes.end() ? nullptr : found->second;
}

void ClassRegistry::registerClass(std::shared_ptr<RuntimeClass> cls)
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    // The class must not be null, as it is dereferenced here. The name is copied out before the
    // pointer is moved into the table below.
    std::string name = cls->name();
    // The old entry is forgotten before the new one is noted. If the same object is registered
    // again, the reverse order would erase its new number. Its image tag goes too, so it is
    // untagged until setClassImage is called again.
    if (auto found = shared.classes.find(name); found != shared.classes.end())
        shared.forget(found->second.get());
    shared.noteRegistered(cls.get());
    shared.classes[std::move(name)] = std::move(cls);
}

std::shared_ptr<RuntimeClass> ClassRegistry::declareClass(std::string_view name, std::string_view superclassName)
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    // Works on the table directly because the lock is already held; calling lookUpClass here would
    // lock the same mutex twice.
    auto declare = [&](std::string_view className, std::shared_ptr<RuntimeClass> superclass) {
        auto found = shared.classes.find(className);
        if (found != shared.classes.end())
            return found->second;
        auto cls = std::make_shared<RuntimeClass>(std::string(className), std::move(superclass));
        shared.noteRegistered(cls.get());
        shared.classes.emplace(std::string(className), cls);
        return cls;
    };
    // An existing class is returned unchanged, whatever superclass is named. Without this early
    // return, the superclass argument below would be declared first and could add a class nobody
    // needed.
    if (auto found = shared.classes.find(name); found != shared.classes.end())
        return found->second;
    // The superclass is declared first and so gets the lower number: in an empty registry,
    // declaring "NSView" under "NSObject" gives NSObject 0 and NSView 1. A superclass created this
    // way has no superclass of its own.
    return declare(name, superclassName.empty() ? nullptr : declare(superclassName, nullptr));
}

void ClassRegistry::unregisterClass(std::string_view name)
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    auto found = shared.classes.find(name);
    if (found != shared.classes.end()) {
        // Must come before the erase, which invalidates the iterator and may destroy the class.
        shared.forget(found->second.get());
        shared.classes.erase(found);
    }
}

void setClassImage(const RuntimeClass& cls, ClassImage image)
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    shared.images[&cls] = std::move(image);
}

ClassImage classImage(const RuntimeClass& cls)
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    auto found = shared.images.find(&cls);
    // Returns a copy, so nothing the caller holds refers into the map once the lock is released.
    return found == shared.images.end() ? ClassImage {} : found->second;
}

std::vector<std::shared_ptr<RuntimeClass>> classesInImageOrder()
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    struct Entry {
        std::shared_ptr<RuntimeClass> cls;
        std::string image;
        uint64_t registered;
    };
    std::vector<Entry> entries;
    std::map<std::string, uint64_t> imageOrder;   // An image's place: its first class's registration.
    for (const auto& [name, cls] : shared.classes) {
        auto image = shared.images.find(cls.get());
        // Classes are grouped by tag alone, so an untagged class and one tagged with an empty
        // string share a group.
        std::string tag = image == shared.images.end() ? std::string() : image->second.tag;
        // Both ways into the table note a number, so this lookup finds an existing entry and
        // doesn't insert a zero.
        const uint64_t registered = shared.registered[cls.get()];
        auto [place, added] = imageOrder.emplace(tag, registered);
        // The table is walked by name, so an image's earliest class may come late. Say Zed (0) and
        // Ant (2) are in "kit" and Bar (1) is untagged: Ant sets kit to 2, Bar sets the untagged
        // image to 1, then Zed lowers kit to 0. The result is Zed, Ant, Bar.
        if (!added)
            place->second = std::min(place->second, registered);
        entries.push_back({cls, std::move(tag), registered});
    }
    // Registration numbers are unique, so two images never tie and neither do two classes; the
    // sort needn't be stable.
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        const uint64_t imageA = imageOrder[a.image];
        const uint64_t imageB = imageOrder[b.image];
        return imageA != imageB ? imageA < imageB : a.registered < b.registered;
    });
    std::vector<std::shared_ptr<RuntimeClass>> classes;
    classes.reserve(entries.size());
    for (auto& entry : entries)
        classes.push_back(std::move(entry.cls));
    return classes;
}

} // namespace platform::runtime
