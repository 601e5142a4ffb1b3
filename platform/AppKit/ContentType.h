// platform::appkit::ContentType: the registry of uniform type identifiers, their conformance and their filename extensions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::appkit {

// The system's types are there from the start; a bundle declares its own
// (exported types) with the types they conform to, none for a type of its
// own kind. Conformance is reflexive and follows parents transitively; a
// type nobody declared conforms only to itself. Any thread.
//
//     ContentType::declare("com.example.thing", {});
//     ContentType::conforms(ContentType::kApplicationBundle, ContentType::kApplication);   // true
namespace ContentType {

inline constexpr const char* kItem = "public.item";
inline constexpr const char* kContent = "public.content";
inline constexpr const char* kData = "public.data";
inline constexpr const char* kDirectory = "public.directory";
inline constexpr const char* kFolder = "public.folder";
inline constexpr const char* kURL = "public.url";
inline constexpr const char* kFileURL = "public.file-url";
inline constexpr const char* kText = "public.text";
inline constexpr const char* kPlainText = "public.plain-text";
inline constexpr const char* kUTF8PlainText = "public.utf8-plain-text";
inline constexpr const char* kJSON = "public.json";
inline constexpr const char* kPropertyList = "com.apple.property-list";
inline constexpr const char* kPackage = "com.apple.package";
inline constexpr const char* kBundle = "com.apple.bundle";
inline constexpr const char* kApplication = "com.apple.application";
inline constexpr const char* kApplicationBundle = "com.apple.application-bundle";
inline constexpr const char* kApplicationExtension = "com.apple.application-and-system-extension";
inline constexpr const char* kExecutable = "public.executable";
inline constexpr const char* kUnixExecutable = "public.unix-executable";

// Declares `identifier` conforming to `parents`, with its filename
// extensions (without the dot, any case). False, changing nothing, for an
// empty identifier, one declared already, or a parent that would make a cycle.
bool declare(const std::string& identifier, const std::vector<std::string>& parents,
    const std::vector<std::string>& filenameExtensions = {});
bool isDeclared(std::string_view identifier);
// The system's type of `identifier`, as declared; nothing for an identifier nobody declared.
std::optional<std::string> declaredType(std::string_view identifier);
// The type exported under `identifier`: the declared one when there is one,
// else a type of its own with no parent, conforming only to itself.
std::string exportedType(std::string_view identifier);
// The types `identifier` conforms to directly, as declared.
std::vector<std::string> parents(std::string_view identifier);
bool conforms(std::string_view identifier, std::string_view to);
bool conformsToAny(std::string_view identifier, const std::vector<std::string>& candidates);
// The declared type with that extension (case ignored; the first declared wins), or nothing.
std::optional<std::string> typeForFilenameExtension(std::string_view extension);
// The type a file name's extension names, else plain data.
std::string typeForFileName(std::string_view fileName);
// Forgets every type declared after start-up, for tests.
void resetDeclaredTypes();

} // namespace ContentType
} // namespace platform::appkit
