// ClientViewControllerCallsFuzzer: the calls a unit host's editor controller makes into the application's editor
// controller, and its replies to corner drags, decoded as the controller takes them: the first byte picks the call
// and whether the value crosses as a coded sizing policy.
#include "FarunitClientViewControllerCalls.h"

#include "platform/Foundation/KeyedUnarchiver.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* const selectors[] = {"requestSizeChangeWithSize:sizingPolicy:liveResizeStep:changed:",
        "resizeDragDidChangeWithIsDragging:", "pingWithResponse:", "prepareForCleanup"};
    const std::string selector = selectors[data[0] % 4];
    auto root = platform::foundation::KeyedUnarchiver::unarchivedValue(std::span(data + 1, size - 1),
        platform::foundation::KeyedUnarchiver::propertyListClasses());
    if (!root.ok())
        return 0;
    const platform::foundation::Value& value = root.value();
    platform::xpc::Arguments arguments;
    if (data[0] & 4)
        arguments = {value, platform::xpc::CodedObject {"VLAUViewSizingPolicy", value, {}}, value};
    else
        arguments = {value, value, value};
    if (auto call = FarunitClientViewControllerDecodeHostCall(selector, arguments))
        (void)call->size.width;
    if (auto reply = FarunitClientViewControllerDecodeCornerReply(arguments))
        (void)reply->first.height;
    return 0;
}
