// Sources as drag-and-drop payloads, and the drop of an application (a file or a source's uid) onto the list.
#pragma once

// An application source travels as "com.velmora.tonara.application", a
// device source as "com.velmora.tonara.device", each as the payload of its
// record. What an application drop brings is text from another program:
// read as a file URL of an application, or as the uid of an application
// source the list has; anything else is refused with its message, and
// nothing is added to any list. The application of a fixed special source
// (known by its bundle identifier) is that special source, accepted even
// when never captured. Main thread, except the reader.

#include <memory>
#include <string>
#include <vector>

#include "TNAppModelSource.h"
#include "TNDropPayloads.h"

class TNDeviceModelSource;

inline constexpr size_t kMaxApplicationDropSize = 64 * 1024;
inline constexpr const char* kInvalidApplicationDrop = "Invalid application drop payload";
inline constexpr const char* kDroppedFileIsNoApplication = "Dropped file is not a valid application";
inline constexpr const char* kCannotDropIntoItself = "Cannot drop Tonara into itself";
inline constexpr const char* kDroppedApplicationRefused = "Dropped application cannot be added to Tonara";
inline constexpr const char* kDroppedApplicationUnresolved = "Dropped application could not be resolved";

// The content types of the source's class, most specific first; it travels as the first.
std::vector<std::string> TNSourceTypeIdentifiers(const TNModelSource& source);
[[nodiscard]] platform::Result<platform::appkit::PasteboardItem> TNPasteboardItemForSource(const TNModelSource& source);

// The transfer representations of the two families of sources: each travels
// as the first of its class's content types, the payload of its record.
// Reading makes only a registered class of the family (the fixed device
// sources have no maker, so a device source's payload reads as none).
platform::appkit::DataRepresentation<TNAppModelSource> TNAppModelSourceTransferRepresentation();
platform::appkit::DataRepresentation<TNDeviceModelSource> TNDeviceModelSourceTransferRepresentation();

// The application source an application drop names, reusing an existing one.
[[nodiscard]] platform::Result<std::shared_ptr<TNAppModelSource>> TNApplicationDrop(const platform::foundation::Data& data);

// Reads application sources out of item providers; any thread: the work runs on the main queue, inline when there.
struct TNAppModelSourceDropReader {
    static std::vector<std::string> readableTypeIdentifiersForItemProvider();
    static platform::Result<std::shared_ptr<TNAppModelSource>> objectWithItemProviderData(const platform::foundation::Data& data,
        const std::string& type);
};
