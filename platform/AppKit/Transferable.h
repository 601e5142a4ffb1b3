// platform::appkit transfer representations: how a type offers itself to drags, copies and pastes as data of one
// content type, made and read back by asynchronous work of the type's own.
#pragma once

// A transferable type answers `transferRepresentation()` (a class member):
// the content type it travels as, an exporter that makes the bytes of an
// item and an importer that makes an item of bytes. Both are asynchronous
// functions, so each runs where it must (the application's models hop to
// the main actor first). The platform runs them when an item is dragged,
// copied or dropped: exporting gives a pasteboard item holding the bytes
// under the content type; importing reads the first of an item's types that
// conforms to it. Whatever is on a pasteboard may come from any program of
// the user, so an importer is where the bytes are checked; its error comes
// back unchanged.
//
// The two are plain function pointers: a coroutine lambda would lose its
// captures at its first suspension. A type of another library, or a family
// whose members travel as different types, hands its representation over
// explicitly (exportRepresentation, importRepresentation).
//
//     auto exported = runTask(exportTransferable<Thing>, thing);    // Result<PasteboardItem>
//     auto imported = runTask(importTransferable<Thing>, item);     // Result<std::shared_ptr<Thing>>

#include <memory>
#include <string>
#include <utility>

#include "platform/AppKit/ContentType.h"
#include "platform/AppKit/ItemProvider.h"
#include "platform/AppKit/Pasteboard.h"
#include "platform/Concurrency/Async.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/Result.h"

namespace platform::appkit {

template<typename Item>
struct DataRepresentation {
    using Exporter = concurrency::Async<Result<foundation::Data>> (*)(std::shared_ptr<Item> item);
    using Importer = concurrency::Async<Result<std::shared_ptr<Item>>> (*)(foundation::Data data);

    std::string contentType;
    Exporter exporting = nullptr;
    Importer importing = nullptr;
};

// What an import answers when the item holds nothing of the representation's type.
Error transferUnavailableError(const std::string& contentType);
// The first of the item's types that conforms to `contentType`, in the item's order.
std::optional<std::string> transferTypeIn(const PasteboardItem& item, const std::string& contentType);

// The item's bytes under the representation's content type, as one pasteboard item; the exporter's error otherwise.
// For types whose representation is not a member of theirs (outside classes, or one class per family member).
template<typename Item>
concurrency::Async<Result<PasteboardItem>> exportRepresentation(DataRepresentation<Item> representation, std::shared_ptr<Item> item)
{
    Result<foundation::Data> data = co_await representation.exporting(std::move(item));
    if (!data)
        co_return data.error();
    PasteboardItem exported;
    exported.setData(representation.contentType, std::move(*data));
    co_return exported;
}

// An item made of the bytes the pasteboard item holds under a type of the representation's kind.
template<typename Item>
concurrency::Async<Result<std::shared_ptr<Item>>> importRepresentation(DataRepresentation<Item> representation, PasteboardItem pasted)
{
    const std::optional<std::string> type = transferTypeIn(pasted, representation.contentType);
    if (!type)
        co_return transferUnavailableError(representation.contentType);
    Result<std::shared_ptr<Item>> imported = co_await representation.importing(*pasted.dataForType(*type));
    co_return imported;
}

// The same for a type that answers its own representation (`Item::transferRepresentation()`).
template<typename Item>
concurrency::Async<Result<PasteboardItem>> exportTransferable(std::shared_ptr<Item> item)
{
    Result<PasteboardItem> exported = co_await exportRepresentation(Item::transferRepresentation(), std::move(item));
    co_return exported;
}

template<typename Item>
concurrency::Async<Result<std::shared_ptr<Item>>> importTransferable(PasteboardItem pasted)
{
    Result<std::shared_ptr<Item>> imported = co_await importRepresentation(Item::transferRepresentation(), std::move(pasted));
    co_return imported;
}

} // namespace platform::appkit
