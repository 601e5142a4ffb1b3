// platform::runtime::ClassRegistry: the classes a process can find by name at run time, as a dynamic object runtime offers.
#pragma once

// Code that reaches a platform class by name, because the class may be
// missing on some systems, looks it up here; a class answers the protocols
// it conforms to (more can be added to it), its class messages and its
// objects' messages, each by selector text. Linux has none of the classes
// such code asks for, so the registry is empty until a test (or a later
// stand-in) registers one.
//
// A class is also a class descriptor, as markup holds one under "nsClass":
// a value of the object kind, equal only to itself, with its superclass for
// subclass tests and, once some code binds one, a maker of its instances.
// Classes declared with declareClass() stay: declaring a name again, or
// looking it up, gives the same descriptor, so markup made before a maker is
// bound names the class that maker later makes.
//
//     auto view = ClassRegistry::declareClass("QXDrawView", "QXView");
//     view->setMaker([] { return std::make_shared<DrawView>(); });
//     Value markup = Dictionary{{"nsClass", Value(view)}};
//
//     auto cls = ClassRegistry::lookUpClass("AVAudioSession");
//     if (cls && cls->addProtocol("TNAVAudioSession")) {
//         auto session = cls->sendClassMessage("sharedInstance");
//         if (session && session->respondsToSelector("setFlag:error:"))
//             auto result = session->sendMessage("setFlag:error:", Value(true));
//     }
//
// Any thread.

#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace platform::runtime {

class RuntimeClass;

// What a class's maker makes: code that knows the kind it asked for casts to it.
class RuntimeInstance {
public:
    virtual ~RuntimeInstance() = default;
};

// An instance: the messages it answers, each taking one argument value and
// answering a value or an error. It holds its class weakly, since a class
// commonly holds its shared instance.
class RuntimeObject {
public:
    using Method = std::function<Result<foundation::Value>(const foundation::Value& argument)>;

    explicit RuntimeObject(std::shared_ptr<RuntimeClass> cls) : m_class(std::move(cls)) { }
    // A stand-in's own class or object may derive from these, and code that
    // knows it casts to it.
    virtual ~RuntimeObject() = default;

    // Nothing once the class is gone.
    std::shared_ptr<RuntimeClass> objectClass() const { return m_class.lock(); }
    void addMethod(std::string selector, Method method);
    bool respondsToSelector(std::string_view selector) const;
    // An error naming the selector when the object does not answer it.
    [[nodiscard]] Result<foundation::Value> sendMessage(std::string_view selector, const foundation::Value& argument) const;

private:
    const std::weak_ptr<RuntimeClass> m_class;
    mutable std::mutex m_mutex;
    std::map<std::string, Method, std::less<>> m_methods;   // Guarded by m_mutex.
};

class RuntimeClass : public foundation::ObjectValue {
public:
    using ClassMethod = std::function<std::shared_ptr<RuntimeObject>()>;
    using Maker = std::function<std::shared_ptr<RuntimeInstance>()>;

    explicit RuntimeClass(std::string name, std::shared_ptr<RuntimeClass> superclass = nullptr)
        : m_name(std::move(name)), m_runtimeSuperclass(std::move(superclass))
    {
    }
    ~RuntimeClass() override = default;

    const std::string& name() const { return m_name; }
    // The class this one derives from; none for a root class.
    const std::shared_ptr<RuntimeClass>& runtimeSuperclass() const { return m_runtimeSuperclass; }
    // Whether this class, or one it derives from, is named `name`.
    bool isSubclassOfClassNamed(std::string_view name) const;
    // Whether this class is `other` or derives from it.
    bool isSubclassOfClass(const RuntimeClass& other) const;
    // Its own protocols and those of the classes it derives from.
    bool conformsToProtocol(std::string_view protocol) const;
    // True when the class conforms on return. A class can be made to refuse
    // new protocols, as a runtime may.
    bool addProtocol(std::string_view protocol);
    void setRefusesNewProtocols(bool refuses);

    void addClassMethod(std::string selector, ClassMethod method);
    // Nothing when the class does not answer the selector.
    std::shared_ptr<RuntimeObject> sendClassMessage(std::string_view selector) const;

    // A later maker replaces the earlier one; none unbinds it.
    void setMaker(Maker maker);
    bool hasMaker() const;
    // Nothing when no maker is bound or it makes nothing.
    std::shared_ptr<RuntimeInstance> makeInstance() const;

    std::string objectTypeName() const override { return "class descriptor"; }
    std::string objectDescription() const override { return m_name; }

private:
    friend class MemberTable;
    struct Members;

    const std::string m_name;
    const std::shared_ptr<RuntimeClass> m_runtimeSuperclass;
    // The members it defines (MemberTable.h); guarded by the table's own lock.
    mutable std::shared_ptr<Members> m_members;
    mutable std::mutex m_mutex;
    std::set<std::string, std::less<>> m_protocols;              // Guarded by m_mutex.
    bool m_refusesNewProtocols = false;                          // Guarded by m_mutex.
    std::map<std::string, ClassMethod, std::less<>> m_classMethods;   // Guarded by m_mutex.
    Maker m_maker;                                               // Guarded by m_mutex.
};

class ClassRegistry {
public:
    // Nothing when no class of that name is registered.
    static std::shared_ptr<RuntimeClass> lookUpClass(std::string_view name);
    // Replaces a class of the same name.
    static void registerClass(std::shared_ptr<RuntimeClass> cls);
    static void unregisterClass(std::string_view name);
    // The class of that name, registered first when there is none, as a
    // subclass of `superclassName` (declared first, as a root class, when
    // missing; empty: a root class). A class already there keeps its
    // superclass.
    static std::shared_ptr<RuntimeClass> declareClass(std::string_view name, std::string_view superclassName = {});
};

} // namespace platform::runtime
