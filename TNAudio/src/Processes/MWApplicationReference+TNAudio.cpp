// The engine's additions to application and file references.
#include "MWApplicationReference+TNAudio.h"

#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "CPKAudioSourceMenu.h"
#include "HDXKnownProcesses.h"
#include "HDXProcessReferenceWith.h"
#include "TNAudioKnownBundleIDs.h"
#include "TNAudioPolicy.h"

namespace fs = std::filesystem;
using platform::foundation::Value;
using platform::observation::AssociatedObjects;

namespace {

// Slot keys: their addresses.
const char kPathSlot = 0, kExecutableNameSlot = 0, kWindowsNameSlot = 0, kBundleRefSlot = 0, kActivitySlot = 0,
           kProcessNameSlot = 0, kFileURLSlot = 0, kUTISlot = 0, kReferencesSlot = 0, kReferencesLockSlot = 0;

// A slot holds the value, or nothing as the marker that there is none.
template<typename T, typename Fetch>
std::optional<T> cached(AssociatedObjects& object, const void* key, bool rememberAbsence, Fetch fetch)
{
    // A stored slot answers even when the optional inside is empty; that is how a remembered
    // absence avoids another fetch. The slot is untyped, so one key must always be used with the
    // same T.
    if (auto stored = object.associatedObject(key))
        return *static_cast<const std::optional<T>*>(stored.get());
    std::optional<T> value = fetch();
    if (value || rememberAbsence)
        object.setAssociatedObject(key, std::make_shared<std::optional<T>>(value));
    return value;
}

bool startsWith(const std::optional<std::string>& text, std::string_view prefix)
{
    // A text shorter than the prefix compares unequal rather than failing, so "com.google" does
    // not start with "com.google.Chrome".
    return text && text->compare(0, prefix.size(), prefix) == 0;
}

std::string extensionOf(const platform::foundation::URL& url)
{
    std::string extension = fs::path(url.path()).extension().string();
    // The path library keeps the dot: "/Applications/Foo.app" yields ".app", and "app" is
    // returned. Letter case is kept, so callers compare case-sensitively.
    return extension.empty() ? extension : extension.substr(1);
}

bool hasBundleID(const MWApplicationReference& reference)
{
    // An empty identifier counts as none.
    return reference.bundleID() && !reference.bundleID()->empty();
}

bool inSet(const std::unordered_set<std::string>& set, const std::optional<std::string>& text)
{
    return text && set.count(*text);
}

} // namespace

bool isSpecialSource(const MWApplicationReference& reference)
{
    // A custom name alone is not enough: the source menu must know a special source under that
    // name.
    return reference.customName() && CPKAudioSourceMenu::sourceForSpecialApp(*reference.customName()) != nullptr;
}

bool isCoreSpeechOrDictation(const MWApplicationReference& reference)
{
    // An absent name or identifier equals no text, so neither needs a presence check.
    return reference.customName() == std::string(CPKSpecialAppSiri) || reference.bundleID() == "com.apple.inputmethod.ironwood";
}

bool isVO(const MWApplicationReference& reference)
{
    return reference.customName() == std::string(CPKSpecialAppVoiceOver);
}

bool isChromePWA(const MWApplicationReference& reference)
{
    // The trailing ".app" matters: the browser's own "com.google.Chrome" is too short to match,
    // while "com.google.Chrome.app.x" does.
    return startsWith(reference.bundleID(), "com.google.Chrome.app");
}

bool isAVConverenced(const MWApplicationReference& reference)
{
    return inSet(AVConferencedRelatedBundleIds(), reference.bundleID());
}

bool requiresStereoMixDown(const MWApplicationReference& reference)
{
    return inSet(stereoMixDownBundleIDs(), reference.bundleID());
}

std::optional<std::string> cachedWindowsProcessName(MWApplicationReference& reference)
{
    // The name offered to the policy is the process name, else the custom name, else the
    // executable name. The first answer is kept, an absent one too, so a process name set
    // afterwards no longer changes it.
    return cached<std::string>(reference, &kWindowsNameSlot, true, [&] {
        std::optional<std::string> name = processName(reference);
        if (!name)
            name = reference.customName();
        if (!name)
            name = reference.executableName();
        return TNAudioPolicy::windowsProcessName(reference.bundleID(), name, reference.path());
    });
}

bool isWindowsCompatibilityReference(MWApplicationReference& reference)
{
    return cachedWindowsProcessName(reference).has_value();
}

bool matchesBundleID(const MWApplicationReference& reference, const MWApplicationReference& other)
{
    // Testing one side for emptiness is enough, since equality carries it to the other.
    return reference.bundleID() && other.bundleID() && !reference.bundleID()->empty() && *reference.bundleID() == *other.bundleID();
}

bool matchesIngoringCustomName(MWApplicationReference& reference, MWApplicationReference& other)
{
    std::optional<std::string> windowsName = cachedWindowsProcessName(reference);
    std::optional<std::string> otherWindowsName = cachedWindowsProcessName(other);
    // Once either side has a Windows name, the names alone decide: equal names match even under
    // different bundle identifiers, and a Windows program never matches a reference without such a
    // name.
    if (windowsName || otherWindowsName)
        return windowsName && otherWindowsName && *windowsName == *otherWindowsName;
    if (matchesBundleID(reference, other))
        return true;
    const bool identified = hasBundleID(reference), otherIdentified = hasBundleID(other);
    // Reached only when the identifiers did not match, so two usable ones mean two applications
    // and the files are not consulted.
    if (identified && otherIdentified)
        return false;
    const auto& file = reference.fileRef();
    const auto& otherFile = other.fileRef();
    // With no file on either side nothing is left to tell the two apart and they match; a file on
    // one side only is a mismatch.
    if (!file || !otherFile)
        return !file && !otherFile;
    // One program may run as several applications, each under its own identifier (players of one executable
    // started with other application ids): a reference without one cannot say which of them it is, so only an
    // application bundle, one application whatever the reference names, matches it by its file.
    if (identified != otherIdentified && fs::path(file->path()).extension() != ".app")
        return false;
    std::optional<platform::foundation::URL> url = cachedFileURL(*file);
    std::optional<platform::foundation::URL> otherURL = cachedFileURL(*otherFile);
    // Without both URLs there are no file names to compare, so the file references' own equality
    // decides.
    if (!url || !otherURL)
        return file->isEqual(*otherFile);
    // For two Windows executables equal file references are not sufficient; the last path
    // components must agree as well.
    if (extensionOf(*url) == "exe" && extensionOf(*otherURL) == "exe")
        return file->isEqual(*otherFile) && fs::path(url->path()).filename() == fs::path(otherURL->path()).filename();
    return file->isEqual(*otherFile);
}

MWApplicationReferencePtr bundleRefFromExecutable(const MWApplicationReferencePtr& reference)
{
    // The stored pointer may be null, which records that an earlier call found no enclosing
    // bundle.
    if (auto stored = reference->associatedObject(&kBundleRefSlot))
        return *static_cast<const MWApplicationReferencePtr*>(stored.get());
    const auto& fileRef = reference->fileRef();
    std::optional<platform::foundation::URL> url = fileRef ? cachedFileURL(*fileRef) : std::nullopt;
    // Nothing is stored here, so a file whose URL cannot be had now is tried again on the next
    // call.
    if (!url)
        return nullptr;
    std::string extension = extensionOf(*url);
    // Returned without being stored: a slot on the reference that held the reference itself would
    // be an ownership cycle and keep it alive forever.
    if (extension == "app" || extension == "exe")
        return reference;
    fs::path file(url->path());
    fs::path folder = file.parent_path();
    // Three levels above the file: for "/Applications/Foo.app/Contents/MacOS/Foo" the folder is
    // "MacOS" and this is "/Applications/Foo.app".
    fs::path threeUp = folder.parent_path().parent_path();
    // Two layouts name an owner. The first is the usual one with the executable in "MacOS". The
    // second is a wrapped application: "Foo.app/Wrapper/Bar.app/Bar" belongs to the outer
    // "Foo.app", not to "Bar.app". Any other layout leaves this unset and the result null.
    std::optional<fs::path> owner;
    if (threeUp.extension() == ".app" && folder.filename() == "MacOS")
        owner = threeUp;
    else if (folder.extension() == ".app" && folder.parent_path().filename() == "Wrapper"
        && folder.parent_path().parent_path().extension() == ".app")
        owner = folder.parent_path().parent_path();
    MWApplicationReferencePtr bundle = owner ? MWApplicationReference::initWithPath(owner->string()) : nullptr;
    reference->setAssociatedObject(&kBundleRefSlot, std::make_shared<MWApplicationReferencePtr>(bundle));
    return bundle;
}

bool ignored(MWApplicationReference& reference)
{
    const auto& apps = TNAudioPolicy::ignoredApps();
    return inSet(apps, reference.bundleID()) || inSet(apps, cachedPath(reference)) || inSet(apps, cachedExecutableName(reference));
}

bool neverCapture(MWApplicationReference& reference)
{
    const auto& apps = TNAudioPolicy::neverCapture();
    std::optional<std::string> executableName = cachedExecutableName(reference);
    if (inSet(apps, reference.bundleID()) || inSet(apps, cachedPath(reference)) || inSet(apps, executableName))
        return true;
    const std::optional<std::string>& bundleID = reference.bundleID();
    // An absent identifier or executable name is passed as a null pointer, not as an empty text.
    auto policy = HDXKnownProcesses::audioPolicyForBundleID(bundleID ? &*bundleID : nullptr, executableName ? &*executableName : nullptr);
    const Value* ignore = policy ? policy->find(HDXProcessPolicyIgnoreKey) : nullptr;
    // Only a boolean true excludes the application; a missing policy, a missing key or a value of
    // another type does not.
    return ignore && ignore->isBoolean() && ignore->boolean().value_or(false);
}

namespace {

// The reference's own recursive lock, made once under a process-wide one.
std::shared_ptr<std::recursive_mutex> referencesLock(MWApplicationReference& reference)
{
    // Held only while the reference's lock is looked up or made, so two threads cannot each create
    // one and then fail to exclude each other.
    static std::mutex making;
    std::lock_guard lock(making);
    if (auto stored = reference.associatedObject(&kReferencesLockSlot))
        return std::static_pointer_cast<std::recursive_mutex>(stored);
    auto created = std::make_shared<std::recursive_mutex>();
    reference.setAssociatedObject(&kReferencesLockSlot, created);
    return created;
}

// The cases below stand in order of precedence and the first that fits returns. The last one may
// also store a process name on the reference.
std::vector<HDXProcessReference> computeReferences(MWApplicationReference& reference)
{
    if (reference.customName()) {
        // A custom name without a special source falls through to the cases below.
        if (auto special = CPKAudioSourceMenu::sourceForSpecialApp(*reference.customName()))
            return special->processReferences();
    }
    const std::optional<std::string>& bundleID = reference.bundleID();
    // The main process is sought by identifier and name together, the helpers by name or by
    // identifier alone. "steam_osx" stands in when the executable name is unknown.
    if (bundleID == "com.valvesoftware.steam") {
        std::optional<std::string> executable = reference.executableName();
        return {
            HDXProcessReferenceWith(bundleID, executable ? executable : std::optional<std::string>("steam_osx"), false),
            HDXProcessReferenceWith(std::nullopt, std::string("Steam Helper"), false),
            HDXProcessReferenceWith(std::string("com.valvesoftware.steam.helper"), std::nullopt, false),
            HDXProcessReferenceWith(std::string("com.valvesoftware.steam.streamingclient"), std::nullopt, false),
        };
    }
    // Tested before the groups, so a Windows program is found by its name alone even if its bundle
    // identifier belongs to a group.
    if (std::optional<std::string> windowsName = cachedWindowsProcessName(reference))
        return {HDXProcessReferenceWith(std::nullopt, windowsName, false)};
    if (bundleID) {
        if (auto group = TNAudioPolicy::referencesForGroup(*bundleID))
            return *group;
    }
    platform::foundation::Dictionary attributes;
    attributes.set(Value(HDXProcessHierarchalKey), Value(true));
    bool usableBundleID = bundleID && !bundleID->empty();
    if (usableBundleID)
        attributes.set(Value(HDXProcessBundleIDKey), Value(*bundleID));
    // Keeps the executable name as the process name, so later processName() calls on this
    // reference see it as well. A name set earlier is left alone.
    if (!usableBundleID && !processName(reference))
        setProcessName(reference, reference.executableName());
    // The name is added even next to a bundle identifier: "com.a.b" with executable "b" and no
    // process name gives one reference holding both.
    std::optional<std::string> name = processName(reference);
    if (!name)
        name = reference.executableName();
    if (!name)
        name = reference.customName();
    if (name)
        attributes.set(Value(HDXProcessNameKey), Value(*name));
    // With neither identifier nor name the reference carries only the hierarchal flag.
    return {HDXProcessReference::initWithAttributes(std::move(attributes))};
}

} // namespace

std::vector<HDXProcessReference> hdxReferences(MWApplicationReference& reference)
{
    // The shared pointer is declared before the guard and so outlives it. The lock is recursive,
    // so a nested call for the same reference on this thread does not block itself.
    auto lock = referencesLock(reference);
    std::lock_guard guard(*lock);
    if (auto stored = reference.associatedObject(&kReferencesSlot))
        return *static_cast<const std::vector<HDXProcessReference>*>(stored.get());
    // Computed under the lock, so concurrent callers wait for the first result and share it.
    auto references = std::make_shared<std::vector<HDXProcessReference>>(computeReferences(reference));
    reference.setAssociatedObject(&kReferencesSlot, references);
    return *references;
}

std::optional<std::string> processName(const MWApplicationReference& reference)
{
    // No name can mean an untouched slot or a stored empty optional; callers see no difference.
    auto stored = reference.associatedObject(&kProcessNameSlot);
    return stored ? *static_cast<const std::optional<std::string>*>(stored.get()) : std::nullopt;
}

void setProcessName(MWApplicationReference& reference, std::optional<std::string> name)
{
    // Set the name before the first hdxReferences() or cachedWindowsProcessName() call on this
    // reference: both keep their first result and do not look at the name again.
    reference.setAssociatedObject(&kProcessNameSlot, std::make_shared<std::optional<std::string>>(std::move(name)));
}

std::optional<std::string> cachedPath(MWApplicationReference& reference)
{
    return cached<std::string>(reference, &kPathSlot, false, [&] { return reference.path(); });
}

std::optional<std::string> cachedExecutableName(MWApplicationReference& reference)
{
    return cached<std::string>(reference, &kExecutableNameSlot, false, [&] { return reference.executableName(); });
}

std::optional<std::string> tapActivityIDs(MWApplicationReference& reference)
{
    return cached<std::string>(reference, &kActivitySlot, false, [&]() -> std::optional<std::string> {
        // The shorter prefix is deliberate in its reach: it takes in the browser, its web apps and
        // identifiers such as "com.google.Chrome.canary", all counted under one text.
        if (startsWith(reference.bundleID(), "com.google.Chrome"))
            return "Google Chrome";
        if (reference.bundleID())
            return reference.bundleID();
        if (reference.path())
            return reference.path();
        return reference.customName();
    });
}

Value plistRepresentationCached(const MWApplicationReferencePtr& reference)
{
    static std::mutex mutex;
    // The keys are shared pointers and the table is never destroyed, so a reference entered here
    // lives until the process ends.
    static auto* table = new std::unordered_map<MWApplicationReferencePtr, Value, MWApplicationReference::Hash, MWApplicationReference::Equal>;
    {
        std::lock_guard lock(mutex);
        if (auto it = table->find(reference); it != table->end())
            return it->second;
    }
    // Built without the lock, so a slow conversion does not hold up other callers. Two threads may
    // both build it; emplace then keeps the first entry and each returns its own.
    Value plist = reference->plistRepresentation();
    // A reference without a path, or a form that is not a dictionary, is not entered and is built
    // again next time.
    if (reference->path() && plist.isDictionary()) {
        std::lock_guard lock(mutex);
        table->emplace(reference, plist);
    }
    return plist;
}

std::optional<platform::foundation::URL> cachedFileURL(MWFileRef& fileRef)
{
    return cached<platform::foundation::URL>(fileRef, &kFileURLSlot, false, [&] { return fileRef.fileURL(); });
}

std::optional<std::string> cachedUTI(MWFileRef& fileRef)
{
    return cached<std::string>(fileRef, &kUTISlot, false, [&] { return fileRef.uti(); });
}
