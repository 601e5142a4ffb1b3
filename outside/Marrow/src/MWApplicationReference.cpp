// MWApplicationReference: identity, the bundle's names and the property-list form.
#include "MWApplicationReference.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include <sys/stat.h>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/PropertyList.h"

namespace fs = std::filesystem;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// plistRepresentation() writes these keys and objectWithPlistRepresentation() looks them up. If
// one is renamed, references stored earlier lose that value without an error.
constexpr std::string_view kCustomNameKey = "customName";
constexpr std::string_view kBundleIDKey = "bundleID";
constexpr std::string_view kPathKey = "path";

// The bundle's information dictionary (Contents/Info.plist), or nothing.
std::optional<Dictionary> readInfoDictionary(const std::string& bundlePath)
{
    // A plain executable has no such file below its path, so it ends here with nothing and the
    // callers fall back.
    std::ifstream file(fs::path(bundlePath) / "Contents" / "Info.plist", std::ios::binary);
    if (!file)
        return std::nullopt;
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto plist = platform::foundation::PropertyList::read(platform::foundation::Data(std::move(bytes)));
    if (!plist.ok() || !plist.value().isDictionary())
        return std::nullopt;
    return *plist.value().dictionary();
}

std::optional<std::string> textFor(const std::optional<Dictionary>& info, std::string_view key)
{
    if (!info)
        return std::nullopt;
    const Value* value = info->find(key);
    // Empty text counts as absent, so an empty display name in the bundle still lets the
    // constructor try the next source.
    if (!value || !value->string() || value->string()->empty())
        return std::nullopt;
    return *value->string();
}

// False when `key` is present and holds anything but text.
bool readText(const Dictionary& dictionary, std::string_view key, std::optional<std::string>& text)
{
    const Value* value = dictionary.find(key);
    if (!value)
        return true;
    if (!value->string())
        return false;
    // Empty text is kept here, unlike in textFor(), so an empty custom name comes back from its
    // stored form as it was.
    text = *value->string();
    return true;
}

void combineHash(size_t& seed, const std::optional<std::string>& text)
{
    size_t h = text ? std::hash<std::string>()(*text) : 0x9e3779b9;
    // The seed's shifted bits go into the mix, so the order of the calls matters: swapping the
    // custom name and the bundle identifier generally gives another hash.
    seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

MWApplicationReference::MWApplicationReference(PassKey, std::shared_ptr<MWFileRef> fileRef, Text bundleID, Text customName)
    : m_fileRef(std::move(fileRef))
    , m_bundleID(std::move(bundleID))
    , m_customName(std::move(customName))
{
    // Without a file there is no bundle to read, so the display and executable names stay unset.
    if (!m_fileRef)
        return;
    fs::path file(m_fileRef->path());
    std::optional<Dictionary> info = readInfoDictionary(m_fileRef->path());
    // An identifier passed in wins over the bundle's own. verifyApplicationBundleID() relies on
    // this: a stored identifier must survive here to be compared with what the bundle says now.
    if (!m_bundleID)
        m_bundleID = textFor(info, "CFBundleIdentifier");
    m_displayName = textFor(info, "CFBundleDisplayName");
    if (!m_displayName)
        m_displayName = textFor(info, "CFBundleName");
    if (!m_displayName) {
        std::string name = file.filename().string();
        // Only ".app" is cut: a nameless "Player.app" shows as "Player", while "tool.sh" keeps its
        // full name.
        m_displayName = file.extension() == ".app" ? file.stem().string() : name;
    }
    m_executableName = textFor(info, "CFBundleExecutable");
    if (!m_executableName)
        m_executableName = file.filename().string();
}

std::shared_ptr<MWApplicationReference> MWApplicationReference::initWithPath(const Text& path)
{
    auto fileRef = MWFileRef::initWithPath(path);
    // Stops here because initWithFileRef() and the constructor accept a null file and would make a
    // reference of nothing.
    if (!fileRef)
        return nullptr;
    return std::make_shared<MWApplicationReference>(PassKey{}, std::move(fileRef), std::nullopt, std::nullopt);
}

std::shared_ptr<MWApplicationReference> MWApplicationReference::initWithFileRef(std::shared_ptr<MWFileRef> fileRef,
    Text bundleID, Text customName)
{
    return std::make_shared<MWApplicationReference>(PassKey{}, std::move(fileRef), std::move(bundleID), std::move(customName));
}

MWApplicationReference::Text MWApplicationReference::path() const
{
    if (!m_fileRef)
        return std::nullopt;
    return m_fileRef->path();
}

Value MWApplicationReference::plistRepresentation() const
{
    Dictionary dictionary;
    // An absent value gets no key at all, so it reads back as absent. The display and executable
    // names are not stored, as the constructor reads them from the bundle again.
    if (m_customName)
        dictionary.set(Value(kCustomNameKey), Value(*m_customName));
    if (m_bundleID)
        dictionary.set(Value(kBundleIDKey), Value(*m_bundleID));
    if (m_fileRef)
        dictionary.set(Value(kPathKey), Value(m_fileRef->path()));
    return Value(std::move(dictionary));
}

std::shared_ptr<MWApplicationReference> MWApplicationReference::objectWithPlistRepresentation(const Value& plist)
{
    const Dictionary* dictionary = plist.dictionary();
    if (!dictionary)
        return nullptr;
    Text customName, bundleID, path;
    // One known key holding something other than text refuses the whole dictionary; a missing key
    // is fine.
    if (!readText(*dictionary, kCustomNameKey, customName) || !readText(*dictionary, kBundleIDKey, bundleID)
        || !readText(*dictionary, kPathKey, path))
        return nullptr;
    // A path that yields no file reference is no failure here, so a reference with just an
    // identifier or a custom name can be read back.
    return initWithFileRef(MWFileRef::initWithPath(path), std::move(bundleID), std::move(customName));
}

bool MWApplicationReference::verifyApplicationFile() const
{
    if (!m_fileRef)
        return true;
    struct stat info{};
    // stat() follows symbolic links, so a link whose target is gone counts as missing.
    return ::stat(m_fileRef->path().c_str(), &info) == 0;
}

bool MWApplicationReference::verifyApplicationBundleID() const
{
    if (!m_fileRef || !m_bundleID)
        return true;
    const auto current = textFor(readInfoDictionary(m_fileRef->path()), "CFBundleIdentifier");
    // Only a different identifier gives false; a bundle that has none, or cannot be read,
    // contradicts nothing.
    return !current || *current == *m_bundleID;
}

bool MWApplicationReference::isEqual(const MWApplicationReference& other) const
{
    if (m_customName != other.m_customName || m_bundleID != other.m_bundleID)
        return false;
    // Two references without a file match, one with and one without do not. Past this test both
    // pointers can be followed.
    if (!m_fileRef || !other.m_fileRef)
        return !m_fileRef && !other.m_fileRef;
    return m_fileRef->isEqual(*other.m_fileRef);
}

size_t MWApplicationReference::hash() const
{
    size_t seed = 0;
    // Hashes the same three parts that isEqual() compares. A part added here but not there, such
    // as the display name, could give equal references different hashes and lose them in tables.
    combineHash(seed, m_customName);
    combineHash(seed, m_bundleID);
    seed ^= m_fileRef ? m_fileRef->hash() : 0;
    return seed;
}
