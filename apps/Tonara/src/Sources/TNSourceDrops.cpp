/*
 * Turns sources into drag payloads and dropped data back into sources. Application and device
 * sources travel as encoded models under content types of their own, and the transfer
 * representations encode and decode them on the main actor. A dropped file takes another path: it
 * is checked to be an application, swapped for a special source if it belongs to one, tested
 * against the capture rules and only then found or made as a source. Data that gives no file is
 * looked up as the uid of a listed source.
 */
#include "TNSourceDrops.h"

#include "CPKAudioSourceMenu.h"
#include "MWApplicationReference+TNAudio.h"
#include "MWFileRef.h"
#include "SourceList.h"
#include "StorableModelError.h"
#include "TNAudioPolicy.h"
#include "TNDeviceModelSource.h"
#include "platform/AppKit/ContentType.h"
#include "platform/AppKit/ItemProvider.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Foundation/Strings.h"
#include "platform/Foundation/URL.h"

using platform::Result;
using platform::foundation::Data;

// The order matters: TNPasteboardItemForSource files the encoded model under the first identifier,
// so the source's own type has to stay ahead of the file URL.
std::vector<std::string> TNSourceTypeIdentifiers(const TNModelSource& source)
{
    TNDeclareDropContentTypes();
    if (dynamic_cast<const TNDeviceModelSource*>(&source))
        return {kDeviceContentType};
    return {kApplicationContentType, platform::appkit::ContentType::kFileURL};
}

Result<platform::appkit::PasteboardItem> TNPasteboardItemForSource(const TNModelSource& source)
{
    Result<Data> payload = TNEncodeModelForDrop(source);
    if (!payload)
        return payload.error();
    platform::appkit::PasteboardItem item;
    item.setData(TNSourceTypeIdentifiers(source).front(), std::move(*payload));
    return item;
}

namespace {

// The source is taken as a shared pointer by value, which keeps it alive across the hop to the
// main actor.
template<typename Source>
platform::concurrency::Async<Result<Data>> exportSource(std::shared_ptr<Source> source)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    co_return TNEncodeModelForDrop(*source);
}

template<typename Source>
platform::concurrency::Async<Result<std::shared_ptr<Source>>> importSource(Data data)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    // Decoding needs the classes registered, and a drop may come before anything else has done so.
    TNModelSource::registerStorableClasses();
    co_return TNDecodeForDrop<Source>(data);
}

// The fixed special source the dropped application plays for. A reference
// made from a file knows the bundle but not the special source's name, so
// the special sources are matched by their application's bundle
// identifier; an identifier that several of them share names none.
MWApplicationReferencePtr specialSourceReference(MWApplicationReference& dropped)
{
    const std::optional<std::string> bundleID = dropped.bundleID();
    if (!bundleID || bundleID->empty())
        return nullptr;
    MWApplicationReferencePtr found;
    for (const auto& [identifier, uid] : TNAudioPolicy::specialSources()) {
        MWApplicationReferencePtr special = CPKAudioSourceMenu::appRefForSpecialApp(identifier);
        // The dropped identifier is known to be non-empty here, so a special source without one
        // does not match.
        if (!special || special->bundleID() != bundleID)
            continue;
        if (found)
            return nullptr;
        found = std::move(special);
    }
    return found;
}

} // namespace

platform::appkit::DataRepresentation<TNAppModelSource> TNAppModelSourceTransferRepresentation()
{
    TNDeclareDropContentTypes();
    return {kApplicationContentType, exportSource<TNAppModelSource>, importSource<TNAppModelSource>};
}

platform::appkit::DataRepresentation<TNDeviceModelSource> TNDeviceModelSourceTransferRepresentation()
{
    TNDeclareDropContentTypes();
    return {kDeviceContentType, exportSource<TNDeviceModelSource>, importSource<TNDeviceModelSource>};
}

// Runs from cheap checks to costly ones, and each refusal has its own error text. A file that is
// no application is refused at once and does not fall through to the uid lookup.
Result<std::shared_ptr<TNAppModelSource>> TNApplicationDrop(const Data& data)
{
    const std::string_view text = data.asStringView();
    // Empty, oversized or badly encoded data is turned away before it is parsed as a URL or copied
    // into a uid.
    if (text.empty() || text.size() > kMaxApplicationDropSize || !platform::foundation::isValidUTF8(text))
        return makeTextError(kInvalidApplicationDrop);
    std::optional<platform::foundation::URL> url = platform::foundation::URL::fromString(text);
    std::shared_ptr<MWFileRef> file = url ? MWFileRef::initWithFileURL(*url) : nullptr;
    if (file) {
        namespace types = platform::appkit::ContentType;
        if (!file->conformsToUTIs({types::kApplication, types::kExecutable, types::kApplicationBundle, types::kApplicationExtension}))
            return makeTextError(kDroppedFileIsNoApplication);
        MWApplicationReferencePtr reference = MWApplicationReference::initWithPath(file->path());
        if (!reference)
            return makeTextError(kDroppedFileIsNoApplication);
        // Tested on the reference made from the file, before a special source can take its place.
        if (reference->bundleID() == std::optional<std::string>(TNAppModelSource::kOwnBundleID))
            return makeTextError(kCannotDropIntoItself);
        if (MWApplicationReferencePtr special = specialSourceReference(*reference))
            reference = std::move(special);
        // Special sources are exempt from the capture refusal, which is why the swap above has to
        // come first.
        if (!isSpecialSource(*reference) && neverCapture(*reference))
            return makeTextError(kDroppedApplicationRefused);
        return TNAppModelSource::findOrMake(reference, std::nullopt, std::nullopt, true);
    }
    const std::string uid(text);
    for (const auto& source : SourceList::main()->sources()) {
        // A uid that belongs to a device source does not count as a hit; the search goes on and
        // ends in the unresolved error.
        if (source->uid() == uid) {
            if (auto application = std::dynamic_pointer_cast<TNAppModelSource>(source))
                return application;
        }
    }
    return makeTextError(kDroppedApplicationUnresolved);
}

std::vector<std::string> TNAppModelSourceDropReader::readableTypeIdentifiersForItemProvider()
{
    return {platform::appkit::ContentType::kFileURL};
}

// The calling thread blocks until the main queue has run the drop. That wait is what makes it
// valid to capture the locals by reference and to read the optional afterwards.
Result<std::shared_ptr<TNAppModelSource>> TNAppModelSourceDropReader::objectWithItemProviderData(const Data& data,
    const std::string&)
{
    std::optional<Result<std::shared_ptr<TNAppModelSource>>> made;
    platform::appkit::performOnMainQueueAndWait([&] { made.emplace(TNApplicationDrop(data)); });
    return std::move(*made);
}
