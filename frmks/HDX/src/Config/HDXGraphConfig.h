// HDXGraphConfig: the base description of a processing graph that the audio daemon runs, and its archive.
#pragma once

#include "HDXDeviceReference.h"

#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class HDXGraphConfig;
class HDXSignatureCoder;

// A class of graph configurations: its name, the class it derives from (none
// for the base) and how to make an empty instance. The graph framework
// registers its concrete classes; the archive's "class" names one of them.
struct HDXGraphConfigClass {
    std::string name;
    const HDXGraphConfigClass* superclass = nullptr;
    std::function<std::shared_ptr<HDXGraphConfig>()> alloc;

    bool isSubclassOf(const HDXGraphConfigClass& other) const;
};

// The library defines only this base; the daemon stores and returns the
// archive, so its keys and value types are fixed. A subclass adds keys of its
// own, writes "class", and may tighten the validators (every check goes
// through the instance's class). Setters refuse an invalid value with an
// ERROR line and keep the old one. No lock: one thread at a time.
class HDXGraphConfig {
public:
    using Class = HDXGraphConfigClass;

    HDXGraphConfig() = default;
    virtual ~HDXGraphConfig() = default;

    static const Class& configClass();
    virtual const Class& instanceClass() const { return configClass(); }
    // Makes a class known by name to allocFromArchive(); a later class of the same name replaces it.
    static void registerClass(const Class& graphClass);
    static const Class* classNamed(std::string_view name);

    // The empty instance of the class the archive's "class" names, for
    // initWithArchive(); nothing (with the check line logged) when the archive
    // is not a dictionary, names no class, or names one that is unknown or not
    // a graph configuration.
    static std::shared_ptr<HDXGraphConfig> allocFromArchive(const platform::foundation::Value* archive);

    // The base class's validators.
    static bool isNameValid(const platform::foundation::Value* name);
    static bool isUIDValid(const platform::foundation::Value* uid);
    // An output-device reference with a device or generic UID and no type.
    static bool isWorkgroupPlayerReferenceValid(const platform::foundation::Value* reference);

    // Reads an archive into this empty instance; the first key that fails
    // gives the error (HDXErrorDomain, "<field> not valid").
    [[nodiscard]] virtual platform::Result<void> initWithArchive(const platform::foundation::Value* archive);
    virtual platform::foundation::Dictionary archive() const;
    virtual void encodeSignature(HDXSignatureCoder& coder) const;
    std::string signature() const;
    // A new instance of this one's class read from archive(); nothing when that does not read.
    std::shared_ptr<HDXGraphConfig> copy() const;

    const std::optional<std::string>& uid() const { return m_uid; }
    const std::optional<std::string>& name() const { return m_name; }
    void setName(const platform::foundation::Value& name);
    bool isManaged() const { return m_managed; }
    void setManaged(bool managed) { m_managed = managed; }
    bool isStarted() const { return m_started; }
    void setStarted(bool started) { m_started = started; }
    const std::optional<std::string>& workgroup() const { return m_workgroup; }
    // Nothing clears.
    void setWorkgroup(const platform::foundation::Value* workgroup);
    const std::optional<HDXDeviceReference>& workgroupPlayerReference() const { return m_workgroupPlayerReference; }
    // Nothing clears; a reference text.
    void setWorkgroupPlayerReference(const platform::foundation::Value* reference);
    const std::optional<platform::foundation::Value>& ownerProcessID() const { return m_ownerProcessID; }

protected:
    // The class operations as this instance's class answers them.
    virtual bool classIsNameValid(const platform::foundation::Value* name) const { return isNameValid(name); }
    virtual bool classIsUIDValid(const platform::foundation::Value* uid) const { return isUIDValid(uid); }
    virtual bool classIsWorkgroupPlayerReferenceValid(const platform::foundation::Value* reference) const
    {
        return isWorkgroupPlayerReferenceValid(reference);
    }

private:
    std::optional<std::string> m_uid;
    std::optional<std::string> m_name;
    bool m_managed = false;
    bool m_started = false;
    std::optional<std::string> m_workgroup;
    std::optional<HDXDeviceReference> m_workgroupPlayerReference;
    std::optional<platform::foundation::Value> m_ownerProcessID;
};
