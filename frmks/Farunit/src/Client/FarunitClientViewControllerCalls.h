// FarunitClientViewControllerCalls: the host editor controller's calls into the application's controller, and its
// replies to corner drags, checked as they arrive from the other process.
#pragma once

#include "VLAUWireTypes.h"

#include "platform/XPC/XPCTypes.h"

#include <optional>
#include <string>
#include <utility>

struct FarunitClientViewControllerHostCall {
    enum class Kind { SizeChange, ResizeDrag, Ping };
    Kind kind = Kind::Ping;
    CGSize size {0, 0};
    VLAUViewSizingPolicy policy = VLAUViewSizingPolicy::fallback();
    int64_t step = 0;
    bool dragging = false;
};

// Nothing for a selector of no such call or arguments of the wrong shape:
// a size of two finite numbers, a sizing policy, a whole step, a boolean.
std::optional<FarunitClientViewControllerHostCall> FarunitClientViewControllerDecodeHostCall(
    const std::string& selector, const platform::xpc::Arguments& arguments);
// A corner-drag reply: the editor's size and, when it decodes, its sizing policy; nothing without a size.
std::optional<std::pair<CGSize, std::optional<VLAUViewSizingPolicy>>> FarunitClientViewControllerDecodeCornerReply(
    const platform::xpc::Arguments& reply);
