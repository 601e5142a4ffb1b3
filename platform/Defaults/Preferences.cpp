// platform::defaults::Preferences: settings by application domain, user and host, and the persistent domains of the standard defaults.
#include "Preferences.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>

#include <unistd.h>

#include "platform/Foundation/Check.h"
#include "platform/System/SystemRoot.h"

namespace platform::defaults {

using foundation::Dictionary;
using foundation::Value;

namespace {

// The result becomes part of a file name, so a machine id must be all hexadecimal digits and a
// host name must hold no slash. Whatever fails falls through to the next source, ending at a fixed
// name.
std::string readHostIdentifier()
{
    std::ifstream machineID("/etc/machine-id");
    std::string line;
    if (machineID && std::getline(machineID, line) && !line.empty()
        && std::all_of(line.begin(), line.end(), [](unsigned char c) { return std::isxdigit(c); }))
        return line;
    // Zero-filled and passed one byte short, so the name is terminated even if it fills the space
    // given.
    std::array<char, 256> name {};
    if (::gethostname(name.data(), name.size() - 1) == 0 && name[0] && std::string_view(name.data()).find('/') == std::string_view::npos)
        return name.data();
    return "localhost";
}

} // namespace

std::string Preferences::hostIdentifier()
{
    // Read once per process, so a host renamed meanwhile does not switch this process to other
    // ByHost files.
    static const std::string* identifier = new std::string(readHostIdentifier());   // Never destroyed: read at exit too.
    return *identifier;
}

std::filesystem::path Preferences::anyUserDirectory()
{
    return system::SystemRoot::path("/Library/Preferences");
}

std::shared_ptr<UserDefaults> Preferences::store(const std::string& domain, PreferencesUser user, PreferencesHost host)
{
    std::filesystem::path directory = user == PreferencesUser::Current ? UserDefaults::directory() : anyUserDirectory();
    if (host == PreferencesHost::Any)
        return UserDefaults::suite(domain, directory);
    // Checked before the host is joined to it: "a/.." must not pass as "a/...<host>".
    check(!domain.empty() && domain != "." && domain != ".." && domain.find('/') == std::string::npos,
        "a preferences domain is one file name");
    // An empty directory means there is no home for settings and must stay empty: joining "ByHost"
    // would make a path relative to the working directory, where the suite would then write.
    return UserDefaults::suite(domain + "." + hostIdentifier(), directory.empty() ? directory : directory / "ByHost");
}

std::optional<Value> Preferences::copyValue(std::string_view key, const std::string& domain, PreferencesUser user, PreferencesHost host)
{
    // A key the suite lacks is answered from the registered defaults, so a value here need not be
    // in any file.
    return store(domain, user, host)->objectForKey(key);
}

Result<void> Preferences::setValue(std::string_view key, std::optional<Value> value, const std::string& domain,
    PreferencesUser user, PreferencesHost host)
{
    return store(domain, user, host)->setObject(key, std::move(value));
}

bool Preferences::synchronize(const std::string& domain, PreferencesUser user, PreferencesHost host)
{
    return store(domain, user, host)->synchronize();
}

Dictionary Preferences::persistentDomain(const std::string& name)
{
    // Holds only what the suite's file gave, without the registered defaults that copyValue falls
    // back on.
    return store(name, PreferencesUser::Current, PreferencesHost::Any)->dictionaryRepresentation();
}

Result<void> Preferences::setPersistentDomain(const Dictionary& contents, const std::string& name)
{
    // Keys absent from `contents` are dropped, not merged, and a key that is not a string is
    // refused before the file is touched.
    return store(name, PreferencesUser::Current, PreferencesHost::Any)->setDictionary(contents);
}

} // namespace platform::defaults
