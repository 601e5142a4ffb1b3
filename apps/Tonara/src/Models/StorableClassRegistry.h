// StorableClassRegistry: the storable classes a record's "type" may name, with their families' versions.
#pragma once

// Closed: a "type" resolves only to a class registered here, and only where
// the expected class is that class or one it is registered below; nothing
// else in the program can be made from a record. Each class registers its
// superclass among the storable ones (none for a family's root); a family's
// version is its root's, read each time, so a class-level variable may
// change it. Any thread.
//
//     registry.add({"TNModelSource", "", [] { return std::make_shared<TNModelSource>(); }, [] { return 2; }});
//     registry.add({"TNAppModelSource", "TNModelSource", [] { return std::make_shared<TNAppModelSource>(); }});

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class StorableModel;

struct StorableClass {
    std::string name;
    std::string superclass;  // Empty for a family's root.
    // Empty for a class no record may make (an abstract one, or one whose
    // objects exist once each and are only ever updated in place).
    std::function<std::shared_ptr<StorableModel>()> make;
    std::function<int64_t()> modelVersion;  // A root's; empty below it.
};

class StorableClassRegistry {
public:
    static StorableClassRegistry& shared();

    // Stops the process for a name registered twice, a superclass not
    // registered yet, or a root without a version.
    void add(StorableClass storableClass);
    bool contains(std::string_view name) const;
    // Whether `name` is `ancestor` or registered below it.
    // Whether a record may make a model of the class.
    bool isMakeable(std::string_view name) const;
    bool isKindOf(std::string_view name, std::string_view ancestor) const;
    std::shared_ptr<StorableModel> make(std::string_view name) const;
    // Nothing for a name not registered.
    std::optional<int64_t> modelVersion(std::string_view name) const;

    // For tests: forgets a class and every class registered below it.
    void remove(std::string_view name);

private:
    StorableClassRegistry() = default;
    const StorableClass* find(std::string_view name) const;

    mutable std::mutex m_mutex;
    std::map<std::string, StorableClass, std::less<>> m_classes;  // Guarded by m_mutex.
};
