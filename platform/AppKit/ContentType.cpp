/*
 * Keeps one process-wide table of type identifiers and answers which types conform to which and
 * which type a filename extension names. The table is filled with the system's types on first use,
 * declare() adds to it, and conformance is found by walking up the parents. Functions that touch
 * the table hold its mutex, which is not recursive, so conformsLocked() leaves the locking to its
 * caller. A map finds a type by identifier and a vector keeps the order of declaration; both must
 * hold the same identifiers.
 */
#include "platform/AppKit/ContentType.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <set>

namespace platform::appkit::ContentType {
namespace {

struct Declaration {
    // Direct parents only. A parent need not be declared itself; the walk then ends at its name.
    std::vector<std::string> parents;
    std::vector<std::string> extensions;   // Lower case.
    // True for the types resetDeclaredTypes() keeps.
    bool system = false;
};

std::string lowered(std::string_view text)
{
    std::string result(text);
    // Works byte by byte. The cast to unsigned char is needed because tolower() is undefined for
    // negative values other than EOF, which a plain char can hold.
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

struct Registry {
    std::mutex mutex;
    std::map<std::string, Declaration, std::less<>> types;   // Guarded by mutex.
    std::vector<std::string> order;                          // Declaration order, for extension look-ups.

    Registry() { addSystemTypes(); }

    // Stores without checking: the identifier must be new, or it would replace its map entry and
    // stand twice in order. declare() makes that check first, under the mutex.
    void add(const std::string& identifier, std::vector<std::string> parents, std::vector<std::string> extensions,
        bool system)
    {
        for (std::string& extension : extensions)
            extension = lowered(extension);
        types[identifier] = Declaration{std::move(parents), std::move(extensions), system};
        order.push_back(identifier);
    }

    void addSystemTypes()
    {
        // System types come first in order, so an application type that also claims "txt" does not
        // take that extension from kPlainText.
        add(kItem, {}, {}, true);
        add(kContent, {}, {}, true);
        add(kData, {kItem}, {}, true);
        add(kDirectory, {kItem}, {}, true);
        add(kFolder, {kDirectory}, {}, true);
        add(kURL, {kData}, {}, true);
        add(kFileURL, {kURL}, {}, true);
        add(kText, {kData, kContent}, {}, true);
        add(kPlainText, {kText}, {"txt", "text"}, true);
        add(kUTF8PlainText, {kPlainText}, {}, true);
        add(kJSON, {kText}, {"json"}, true);
        add(kPropertyList, {kData}, {"plist"}, true);
        add(kPackage, {kDirectory}, {}, true);
        add(kBundle, {kDirectory}, {}, true);
        add(kApplication, {kItem}, {}, true);
        add(kApplicationBundle, {kApplication, kBundle, kPackage}, {"app"}, true);
        add(kApplicationExtension, {kBundle, kPackage}, {"appex"}, true);
        add(kExecutable, {kItem}, {}, true);
        add(kUnixExecutable, {kExecutable, kData}, {}, true);
    }

    // Guarded by mutex; declarations never form cycles, so the walk ends.
    bool conformsLocked(std::string_view identifier, std::string_view to) const
    {
        // Tested before the look-up, so an undeclared identifier still conforms to itself.
        if (identifier == to)
            return true;
        auto it = types.find(identifier);
        if (it == types.end())
            return false;
        // Depth first through each parent: kApplicationBundle reaches kItem by way of
        // kApplication, and the walk stops at the first match.
        return std::any_of(it->second.parents.begin(), it->second.parents.end(),
            [&](const std::string& parent) { return conformsLocked(parent, to); });
    }
};

Registry& registry()
{
    // Never destroyed: queue threads may ask at exit.
    static Registry& shared = *new Registry();
    return shared;
}

} // namespace

bool declare(const std::string& identifier, const std::vector<std::string>& parents,
    const std::vector<std::string>& filenameExtensions)
{
    Registry& r = registry();
    // Held from the duplicate check to the insertion, so two threads cannot both declare the same
    // identifier.
    std::lock_guard lock(r.mutex);
    if (identifier.empty() || r.types.count(identifier))
        return false;
    // Parents may be named before they are declared, so a cycle can be closed late. After
    // declaring "a" with parent "b", declaring "b" with parent "a" is refused, because "a" already
    // conforms to "b".
    for (const std::string& parent : parents) {
        if (parent == identifier || r.conformsLocked(parent, identifier))
            return false;
    }
    r.add(identifier, parents, filenameExtensions, false);
    return true;
}

bool isDeclared(std::string_view identifier)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.types.find(identifier) != r.types.end();
}

std::optional<std::string> declaredType(std::string_view identifier)
{
    // isDeclared() takes and releases the mutex itself; holding it here as well would deadlock.
    if (!isDeclared(identifier))
        return std::nullopt;
    return std::string(identifier);
}

std::string exportedType(std::string_view identifier)
{
    // An undeclared identifier conforms only to itself already: the identifier is that type.
    return std::string(identifier);
}

std::vector<std::string> parents(std::string_view identifier)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.types.find(identifier);
    // Returns a copy made under the lock, since a reference could dangle after
    // resetDeclaredTypes().
    return it == r.types.end() ? std::vector<std::string>() : it->second.parents;
}

bool conforms(std::string_view identifier, std::string_view to)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.conformsLocked(identifier, to);
}

bool conformsToAny(std::string_view identifier, const std::vector<std::string>& candidates)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // One lock covers the whole list, so every candidate is tested against the same table. An
    // empty list gives false.
    return std::any_of(candidates.begin(), candidates.end(),
        [&](const std::string& candidate) { return r.conformsLocked(identifier, candidate); });
}

std::optional<std::string> typeForFilenameExtension(std::string_view extension)
{
    const std::string wanted = lowered(extension);
    if (wanted.empty())
        return std::nullopt;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Goes through order, not the map, whose alphabetical order would break the rule that the
    // first declared wins.
    for (const std::string& identifier : r.order) {
        // The look-up is not checked against end(): each identifier in order must have its entry
        // in types.
        const auto& extensions = r.types.find(identifier)->second.extensions;
        if (std::find(extensions.begin(), extensions.end(), wanted) != extensions.end())
            return identifier;
    }
    return std::nullopt;
}

std::string typeForFileName(std::string_view fileName)
{
    // Only the last dot counts: "a.tar.json" is JSON. A leading dot marks no extension, so
    // ".plist" is plain data, and "notes." gives an empty extension, which also ends as plain
    // data.
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return kData;
    return typeForFilenameExtension(fileName.substr(dot + 1)).value_or(kData);
}

void resetDeclaredTypes()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // The map goes first, because the next step drops from order whatever the map no longer holds.
    std::erase_if(r.types, [](const auto& entry) { return !entry.second.system; });
    std::erase_if(r.order, [&](const std::string& identifier) { return !r.types.count(identifier); });
}

} // namespace platform::appkit::ContentType
