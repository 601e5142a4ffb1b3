// HDXProcessReference: canonical text, attribute equality and hashing, matching and the cached path.
#include "HDXProcessReference.h"

#include "HDXProcessName.h"

#include "HDXProcessInfo.h"
#include "HDXProcessReferenceMatching.h"
#include "NSObject+HDX.h"
#include "NSRunningApplication+HDX.h"
#include "NSString+HDX.h"
#include "platform/CoreAudio/AudioHardware.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/JSON.h"
#include "platform/Foundation/Strings.h"

#include <algorithm>
#include <array>
#include <climits>
#include <mutex>

using platform::foundation::Dictionary;
using platform::foundation::JSON;
using platform::foundation::JSONWriteOptions;
using platform::foundation::Value;

// Shared by all copies of one reference. The text and attributes are set before the reference is
// handed out and stay unchanged, so they are read without a lock; the path cache is filled later
// and has its own.
struct HDXProcessReference::Storage {
    std::string text;
    Dictionary attributes;
    std::mutex pathLock;
    std::optional<std::string> cachedPath;   // Guarded by pathLock.
};

namespace {

// isEqual() and hash() both walk this one list, which keeps equal references hashing alike.
// "launch" is not in it, so two references that differ only there are the same table key.
constexpr std::array<std::string_view, 4> kComparedKeys {HDXProcessBundleIDKey, HDXProcessHierarchalKey, HDXProcessNameKey,
    HDXProcessPIDKey};

// Gives null both for a missing key and for a value that is not a string. The pointer leads into
// the dictionary and lives no longer than it does.
const std::string* stringAttribute(const Dictionary& attributes, std::string_view key)
{
    const Value* value = attributes.find(key);
    return value ? value->string() : nullptr;
}

std::optional<std::string> optionalString(const std::string* text)
{
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// Sources, a layer below, match their stored references by these rules
// whenever the process model is linked in.
[[maybe_unused]] const bool s_matchingInstalled = [] {
    auto matching = std::make_shared<HDXProcessReferenceMatching>();
    matching->isMatchForBundleID = [](std::string_view text, const std::string& bundleID) {
        // A stored text that does not parse gives no reference and therefore matches nothing.
        auto reference = HDXProcessReference::initWithString(text);
        return reference && reference->isMatchForBundleID(&bundleID);
    };
    matching->isMatchForName = [](std::string_view text, const std::string& name) {
        auto reference = HDXProcessReference::initWithString(text);
        return reference && reference->isMatchForName(&name);
    };
    HDXProcessReferenceMatching::install(std::move(matching));
    return true;
}();

} // namespace

// Compares whole names exactly, with no cut to 15 characters. path() asks this before it searches
// for a process by name.
bool HDXIsKnownNonGUIProcess(std::string_view name)
{
    static constexpr std::array<std::string_view, 13> kNames {"systemsoundserverd", "corespeechd", "calaccessd", "avconferenced",
        "replayd", "audioanalyticsd", "audioaccessoryd", "ServiceExtension", "assistantd", "ContinuityCaptureAgent",
        "mediaanalysisd", "orbaudiod", "callservicesd"};
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// MARK: - Creation

HDXProcessReference HDXProcessReference::initWithAttributes(Dictionary attributes)
{
    // Writing from a copy leaves `attributes` intact for the move below. Sorted keys make the text
    // independent of the order in which attributes were given: pid 412 becomes
    // {"h":true,"pid":412}.
    auto text = JSON::write(Value(attributes), JSONWriteOptions::SortedKeys);
    platform::check(text.ok(), "process reference attributes the JSON writer cannot write");
    auto storage = std::make_shared<Storage>();
    storage->text = std::move(*text);
    storage->attributes = std::move(attributes);
    return HDXProcessReference(std::move(storage));
}

std::optional<HDXProcessReference> HDXProcessReference::initWithBundleID(const std::string* bundleID)
{
    if (!bundleID)
        return std::nullopt;
    return initWithBundleID(std::string_view(*bundleID));
}

std::optional<HDXProcessReference> HDXProcessReference::initWithBundleID(std::string_view bundleID)
{
    // Unlike a name, an empty bundle ID still makes a reference; isMatchForPID() and path() then
    // treat its "bid" as absent.
    return initWithAttributes({{Value(HDXProcessBundleIDKey), Value(bundleID)}, {Value(HDXProcessHierarchalKey), Value(true)}});
}

std::optional<HDXProcessReference> HDXProcessReference::initWithName(const std::string* name)
{
    if (!name)
        return std::nullopt;
    return initWithName(std::string_view(*name));
}

std::optional<HDXProcessReference> HDXProcessReference::initWithName(std::string_view name)
{
    if (name.empty())
        return std::nullopt;
    return initWithAttributes({{Value(HDXProcessNameKey), Value(name)}, {Value(HDXProcessHierarchalKey), Value(true)}});
}

std::optional<HDXProcessReference> HDXProcessReference::initWithProcessID(std::optional<pid_t> pid)
{
    if (!pid || *pid <= 0)
        return std::nullopt;
    return initWithAttributes({{Value(HDXProcessPIDKey), Value(*pid)}, {Value(HDXProcessHierarchalKey), Value(true)}});
}

std::optional<HDXProcessReference> HDXProcessReference::initWithProcessObjectID(AudioObjectID processObjectID)
{
    AudioObjectPropertyAddress address {kFourCC("ppid"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    SInt32 pid = 0;
    UInt32 size = sizeof pid;
    // Object 0 is turned away before the HAL is asked. A read that fails or returns another size
    // than a pid's leaves `pid` unusable, so it gives nothing; a pid of 0 or less is refused by
    // initWithProcessID().
    if (!processObjectID || AudioObjectGetPropertyData(processObjectID, &address, 0, nullptr, &size, &pid) != 0
        || size != sizeof pid)
        return std::nullopt;
    return initWithProcessID(pid);
}

std::optional<HDXProcessReference> HDXProcessReference::initWithString(std::string_view text)
{
    // The cheap brace test comes first, but passing it is not enough: {x} has its braces and still
    // fails the parse below.
    if (!hdx_isValidReferenceContainer(text))
        return std::nullopt;
    auto parsed = JSON::read(text);
    if (!parsed || !parsed->dictionary())
        return std::nullopt;
    auto storage = std::make_shared<Storage>();
    // The text is kept as stored while comparisons use the parsed attributes, so { "pid": 412,
    // "h": true } keeps its spacing in string() and still equals the canonical form.
    storage->text = std::string(text);
    storage->attributes = *parsed->dictionary();
    return HDXProcessReference(std::move(storage));
}

// MARK: - Validity

bool HDXProcessReference::isProcessReferenceValid(const Value* object)
{
    return hdx_isKindOfString(object) && hdx_isValidReferenceContainer(*object->string());
}

bool HDXProcessReference::areProcessReferencesValid(const Value* object)
{
    if (!hdx_isKindOfArray(object))
        return false;
    for (const Value& element : *object->array())
        if (!isProcessReferenceValid(&element))
            return false;
    return true;
}

// MARK: - Properties

const std::string& HDXProcessReference::string() const
{
    return m_storage->text;
}

size_t HDXProcessReference::length() const
{
    return platform::foundation::utf16Length(m_storage->text);
}

const Dictionary& HDXProcessReference::attrs() const
{
    return m_storage->attributes;
}

// The pointer leads into the shared storage, so it is good only while some copy of this reference
// lives.
const Value* HDXProcessReference::attributeForKey(std::string_view key) const
{
    return attrs().find(key);
}

std::optional<std::string> HDXProcessReference::bundleID() const
{
    return optionalString(stringAttribute(attrs(), HDXProcessBundleIDKey));
}

std::optional<Value> HDXProcessReference::hierarchal() const
{
    const Value* value = attributeForKey(HDXProcessHierarchalKey);
    return value ? std::optional<Value>(*value) : std::nullopt;
}

std::optional<std::string> HDXProcessReference::name() const
{
    return optionalString(stringAttribute(attrs(), HDXProcessNameKey));
}

std::optional<Value> HDXProcessReference::processID() const
{
    const Value* value = attributeForKey(HDXProcessPIDKey);
    return value ? std::optional<Value>(*value) : std::nullopt;
}

bool HDXProcessReference::isNotLaunchable() const
{
    const Value* launch = attributeForKey(HDXProcessLaunchKey);
    return launch && launch->boolValue().value_or(false);
}

// Gives 0 for a missing pid, one that is not a number and one outside the range of pid_t:
// 2147483648 becomes 0 instead of wrapping to a negative pid. Callers need only test for above 0.
pid_t HDXProcessReference::positivePID() const
{
    const Value* pid = attributeForKey(HDXProcessPIDKey);
    if (!pid || !pid->number())
        return 0;
    int64_t value = pid->number()->int64Value();
    return value > 0 && value <= INT32_MAX ? static_cast<pid_t>(value) : 0;
}

// MARK: - Equality

bool HDXProcessReference::isEqual(const HDXProcessReference& other) const
{
    // Copies share their storage, so this settles the common case without comparing attributes.
    if (isSameObject(other))
        return true;
    for (std::string_view key : kComparedKeys) {
        const Value* mine = attrs().find(key);
        const Value* theirs = other.attrs().find(key);
        // A key on one side alone makes the two differ: {"bid":"a"} is not equal to
        // {"bid":"a","h":true}.
        if (!mine || !theirs) {
            if (mine || theirs)
                return false;
            continue;
        }
        if (!(*mine == *theirs))
            return false;
    }
    return true;
}

bool HDXProcessReference::isEqual(std::string_view text) const
{
    // Parses the text at each call; one that is not a valid reference equals nothing.
    auto other = initWithString(text);
    return other && isEqual(*other);
}

bool HDXProcessReference::isEqual(const Value* object) const
{
    if (!object || !object->string())
        return false;
    return isEqual(std::string_view(*object->string()));
}

size_t HDXProcessReference::hash() const
{
    // Value hashes agree with Value equality (a true "h" hashes like 1), and
    // each key mixes in at its own step, so moving a value between keys changes the hash.
    size_t hash = 0;
    for (std::string_view key : kComparedKeys) {
        const Value* value = attrs().find(key);
        // The 1 added to a present value's hash sets a value that hashes to 0 apart from a missing
        // key, which mixes in 0.
        hash = hash * 1000003u ^ (value ? value->hash() + 1 : 0);
    }
    return hash;
}

// MARK: - Matching

bool HDXProcessReference::isMatchForBundleID(const std::string* bundleID) const
{
    // Like the other matching methods, this ignores "h". Without a "bid" on this side or an ID to
    // compare, there is no match.
    const std::string* mine = stringAttribute(attrs(), HDXProcessBundleIDKey);
    return bundleID && mine && *mine == *bundleID;
}

bool HDXProcessReference::isMatchForBundleIDPrefix(const std::string* prefix) const
{
    const std::string* mine = stringAttribute(attrs(), HDXProcessBundleIDKey);
    // An empty prefix matches every reference that has a "bid".
    return prefix && mine && mine->starts_with(*prefix);
}

bool HDXProcessReference::isMatchForName(const std::string* name) const
{
    if (!name)
        return false;
    const std::string* mine = stringAttribute(attrs(), HDXProcessNameKey);
    // A name that is present decides alone, even if a pid is there too. The comparison is of whole
    // names, without the 15-character cut that isMatchForPID() makes.
    if (mine && !mine->empty())
        return *name == *mine;
    pid_t pid = positivePID();
    if (pid > 0)
        return *name == HDXProcessInfo::_processNameFromPID(pid);
    return false;
}

bool HDXProcessReference::isMatchForPID(pid_t pid) const
{
    if (pid <= 0)
        return false;
    // The first attribute that can decide does so: with a usable pid, neither the bundle ID nor
    // the name is looked at.
    if (pid_t mine = positivePID(); mine > 0)
        return mine == pid;
    const std::string* bundle = stringAttribute(attrs(), HDXProcessBundleIDKey);
    if (bundle && !bundle->empty()) {
        std::string theirs = HDXProcessInfo::_processBundleIDFromPID(pid);
        // A known bundle ID settles the matter, even against an equal name. Only a process for
        // which no bundle ID is found falls through to the name.
        if (!theirs.empty())
            return theirs == *bundle;
    }
    const std::string* name = stringAttribute(attrs(), HDXProcessNameKey);
    if (!name || name->empty())
        return false;
    std::string processName = HDXProcessInfo::_processNameFromPID(pid);
    if (processName.empty())
        return false;
    // Both sides are cut because the process name may already be shortened: "MyAudioPlayerHelper"
    // matches a process known as "MyAudioPlayerHe".
    return HDXComparableProcessName(*name) == HDXComparableProcessName(processName);
}

std::optional<std::string> HDXProcessReference::path() const
{
    {
        // The lock is held for the cache alone and not during the lookups below. Two threads may
        // then both look the path up, which costs time but does no harm.
        std::lock_guard lock(m_storage->pathLock);
        if (m_storage->cachedPath)
            return m_storage->cachedPath;
    }
    pid_t pid = positivePID();
    const std::string* bundle = stringAttribute(attrs(), HDXProcessBundleIDKey);
    // Each step runs only while no pid is known: first the reference's own, then one found by
    // bundle ID, then one by name. Clamping to 0 folds negative lookup results into "not found".
    if (pid <= 0 && bundle && !bundle->empty())
        pid = std::max<pid_t>(hdx_processIdentifierWithBundleIdentifier(std::string_view(*bundle)), 0);
    const std::string* name = stringAttribute(attrs(), HDXProcessNameKey);
    if (pid <= 0 && name && !name->empty() && !HDXIsKnownNonGUIProcess(*name))
        pid = std::max<pid_t>(HDXProcessInfo::_pidFromProcessName(name), 0);
    if (pid <= 0)
        return std::nullopt;
    std::string path = HDXProcessInfo::_processPathFromPID(pid);
    if (path.empty())
        return std::nullopt;
    // Only system executables stay where they are for the life of the process.
    if (path.starts_with("/System") || path.starts_with("/usr/bin/") || path.starts_with("/usr/sbin/")) {
        std::lock_guard lock(m_storage->pathLock);
        m_storage->cachedPath = path;
    }
    return path;
}
