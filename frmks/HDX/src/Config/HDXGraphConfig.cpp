// HDXGraphConfig: validators, the archive in both directions, the signature and the class registry.
#include "HDXGraphConfig.h"

#include "HDXError.h"
#include "HDXSignatureCoder.h"
#include "NSObject+HDX.h"
#include "ZLDebug.h"

#include <map>
#include <mutex>

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Holds a graph's settings, validates them on the way in and turns them into a dictionary archive
// or a signature. Restoring takes two steps: allocFromArchive() finds the class named in the
// archive in a shared registry and makes an empty object, then initWithArchive() fills it. The
// setters apply the same validators as the archive reader, and copy() is a trip through the
// archive and back.
constexpr std::string_view kClassKey = "class";
constexpr std::string_view kManagedKey = "managed";
constexpr std::string_view kNameKey = "name";
constexpr std::string_view kOwnerKey = "owner";
constexpr std::string_view kStartedKey = "started";
constexpr std::string_view kUIDKey = "uid";
constexpr std::string_view kWorkgroupKey = "workgroup";
constexpr std::string_view kWorkgroupPlayerReferenceKey = "workgroupPlayerReference";

struct Registry {
    std::mutex lock;
    // The transparent comparison lets classNamed() search with a string_view without building a
    // string.
    std::map<std::string, HDXGraphConfig::Class, std::less<>> classes; // Guarded by lock.
};

Registry& registry()
{
    // Made once, even when threads race to be first, and never destroyed, so lookups still work
    // while the process exits. The base class is entered before the registry can be searched.
    static Registry* shared = [] {
        auto* made = new Registry();
        made->classes.emplace(HDXGraphConfig::configClass().name, HDXGraphConfig::configClass());
        return made;
    }();
    return *shared;
}

} // namespace

bool HDXGraphConfigClass::isSubclassOf(const HDXGraphConfigClass& other) const
{
    // Classes are compared by name because the registry holds copies, whose addresses differ from
    // the originals. A class counts as a subclass of itself.
    for (const HDXGraphConfigClass* current = this; current; current = current->superclass) {
        if (current->name == other.name)
            return true;
    }
    return false;
}

const HDXGraphConfig::Class& HDXGraphConfig::configClass()
{
    static const Class base {"HDXGraphConfig", nullptr, [] { return std::make_shared<HDXGraphConfig>(); }};
    return base;
}

void HDXGraphConfig::registerClass(const Class& graphClass)
{
    Registry& shared = registry();
    std::lock_guard lock(shared.lock);
    // A name registered again replaces the earlier record.
    shared.classes.insert_or_assign(graphClass.name, graphClass);
}

const HDXGraphConfig::Class* HDXGraphConfig::classNamed(std::string_view name)
{
    Registry& shared = registry();
    std::lock_guard lock(shared.lock);
    auto found = shared.classes.find(name);
    // The pointer is used after the lock is released: a std::map does not move its elements when
    // others are added, and nothing here erases one.
    return found == shared.classes.end() ? nullptr : &found->second;
}

std::shared_ptr<HDXGraphConfig> HDXGraphConfig::allocFromArchive(const Value* archive)
{
    if (!hdx_isKindOfDictionary(archive)) {
        ZLLogf(ZLLogLevelError, "Check failed: (archive != nil) && [archive hdx_isKindOfDictionary]  %s:%u  archive not valid\n",
            ZLLogPath(__FILE__), unsigned(__LINE__));
        return nullptr;
    }
    const Value* className = archive->dictionary()->find(kClassKey);
    if (!hdx_isKindOfString(className)) {
        ZLLogf(ZLLogLevelError, "Check failed: graphConfigClassName != nil  %s:%u  class not valid\n",
            ZLLogPath(__FILE__), unsigned(__LINE__));
        return nullptr;
    }
    const Class* graphClass = classNamed(*className->string());
    // An unknown name is not answered with the base class, since that would lose what the named
    // class adds.
    if (!graphClass || !graphClass->isSubclassOf(configClass()) || !graphClass->alloc) {
        ZLLogf(ZLLogLevelError, "Check failed: graphConfigClass != Nil  %s:%u  class not available: %@\n",
            ZLLogPath(__FILE__), unsigned(__LINE__), *className->string());
        return nullptr;
    }
    return graphClass->alloc();
}

bool HDXGraphConfig::isNameValid(const Value* name)
{
    // An empty name passes, whereas an empty UID does not.
    return hdx_isKindOfString(name);
}

bool HDXGraphConfig::isUIDValid(const Value* uid)
{
    return hdx_isKindOfString(uid) && !uid->string()->empty();
}

bool HDXGraphConfig::isWorkgroupPlayerReferenceValid(const Value* reference)
{
    if (!HDXDeviceReference::isDeviceReferenceValid(reference))
        return false;
    std::optional<HDXDeviceReference> parsed = HDXDeviceReference::convertFromString(reference);
    if (!parsed)
        return false;
    std::optional<Value> input = parsed->input();
    // The reference must say outright that it is not an input: a missing or non-boolean value
    // fails like true does.
    if (!input || input->boolValue() != std::optional<bool>(false))
        return false;
    // It must also name a device, by its own UID or a generic one, and must not carry a type.
    if (!parsed->deviceUID() && !parsed->genericUID())
        return false;
    return !parsed->type();
}

platform::Result<void> HDXGraphConfig::initWithArchive(const Value* archive)
{
    if (!hdx_isKindOfDictionary(archive))
        return hdx_errorWithString("archive not valid");
    const Dictionary& entries = *archive->dictionary();
    const Value* managed = entries.find(kManagedKey);
    // Checked as a number although archive() writes a boolean; copy() relies on a boolean passing
    // this test.
    if (!hdx_isKindOfNumber(managed))
        return hdx_errorWithString("managed not valid");
    const Value* name = entries.find(kNameKey);
    if (!classIsNameValid(name))
        return hdx_errorWithString("name not valid");
    const Value* started = entries.find(kStartedKey);
    if (!hdx_isKindOfNumber(started))
        return hdx_errorWithString("started not valid");
    const Value* uid = entries.find(kUIDKey);
    if (!classIsUIDValid(uid))
        return hdx_errorWithString("UID not valid");

    std::optional<std::string> workgroup;
    // A workgroup that does not pass is dropped without a word: the rest still describes the graph.
    if (const Value* value = entries.find(kWorkgroupKey); value && classIsUIDValid(value))
        workgroup = *value->string();
    std::optional<HDXDeviceReference> reference;
    if (const Value* value = entries.find(kWorkgroupPlayerReferenceKey)) {
        if (classIsWorkgroupPlayerReferenceValid(value))
            reference = HDXDeviceReference::convertFromString(value);
        else
            ZLLogf(ZLLogLevelError, "Check failed: [[self class] isWorkgroupPlayerReferenceValid:str]  %s:%u\n",
                ZLLogPath(__FILE__), unsigned(__LINE__));
    }
    const Value* owner = entries.find(kOwnerKey);
    // Unlike a bad workgroup or player reference, which is dropped, a bad owner fails the whole
    // archive.
    if (owner && !hdx_isKindOfNumber(owner))
        return hdx_errorWithString("owner process ID not valid");

    // Members are set only after the last check, so a refused archive leaves the object as it was.
    // Optional fields the archive lacks are cleared, not kept from before.
    m_managed = managed->boolValue().value_or(false);
    m_name = *name->string();
    m_started = started->boolValue().value_or(false);
    m_uid = *uid->string();
    m_workgroup = std::move(workgroup);
    m_workgroupPlayerReference = std::move(reference);
    m_ownerProcessID = owner ? std::optional<Value>(*owner) : std::nullopt;
    return {};
}

Dictionary HDXGraphConfig::archive() const
{
    // Unset fields are left out. The "class" entry that allocFromArchive() requires is not written
    // here either.
    Dictionary archive;
    archive.set(Value(kManagedKey), Value(m_managed));
    if (m_name)
        archive.set(Value(kNameKey), Value(*m_name));
    archive.set(Value(kStartedKey), Value(m_started));
    if (m_uid)
        archive.set(Value(kUIDKey), Value(*m_uid));
    if (m_workgroup)
        archive.set(Value(kWorkgroupKey), Value(*m_workgroup));
    if (m_workgroupPlayerReference)
        archive.set(Value(kWorkgroupPlayerReferenceKey), m_workgroupPlayerReference->value());
    if (m_ownerProcessID)
        archive.set(Value(kOwnerKey), *m_ownerProcessID);
    return archive;
}

void HDXGraphConfig::encodeSignature(HDXSignatureCoder& coder) const
{
    // The owner is who runs the graph, not what the graph is: it stays out.
    coder.encodeBOOL(m_managed);
    // The order of the calls is part of the signature, so moving one changes the result for the
    // same settings. An unset name encodes like an empty one, while an unset workgroup adds
    // nothing.
    coder.encodeString(m_name.value_or(""));
    coder.encodeBOOL(m_started);
    coder.encodeString(m_uid.value_or(""));
    if (m_workgroup)
        coder.encodeString(*m_workgroup);
    if (m_workgroupPlayerReference)
        coder.encodeString(m_workgroupPlayerReference->string());
}

std::string HDXGraphConfig::signature() const
{
    HDXSignatureCoder coder;
    encodeSignature(coder);
    return coder.finalize();
}

std::shared_ptr<HDXGraphConfig> HDXGraphConfig::copy() const
{
    // Allocating through instanceClass() gives a subclass object a copy of its own class.
    auto made = instanceClass().alloc();
    Value archived(archive());
    // A configuration whose name or UID was never set has an archive without that key, which the
    // validators here refuse, so its copy is null.
    if (!made || !made->initWithArchive(&archived))
        return nullptr;
    return made;
}

void HDXGraphConfig::setName(const Value& name)
{
    // A refused value is logged and the previous name stays.
    if (!classIsNameValid(&name)) {
        ZLLogf(ZLLogLevelError, "name not valid\n");
        return;
    }
    m_name = *name.string();
}

void HDXGraphConfig::setWorkgroup(const Value* workgroup)
{
    // Null clears the workgroup, while an invalid value leaves the old one in place.
    if (!workgroup) {
        m_workgroup.reset();
        return;
    }
    if (!classIsUIDValid(workgroup)) {
        ZLLogf(ZLLogLevelError, "workgroup not valid\n");
        return;
    }
    m_workgroup = *workgroup->string();
}

void HDXGraphConfig::setWorkgroupPlayerReference(const Value* reference)
{
    // Null clears here as well; only a reference that passes the playback test replaces the old
    // one.
    if (!reference) {
        m_workgroupPlayerReference.reset();
        return;
    }
    if (!classIsWorkgroupPlayerReferenceValid(reference)) {
        ZLLogf(ZLLogLevelError, "workgroup player reference not valid\n");
        return;
    }
    m_workgroupPlayerReference = HDXDeviceReference::convertFromString(reference);
}
