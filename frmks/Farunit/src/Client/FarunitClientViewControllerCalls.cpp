// FarunitClientViewControllerCalls: decoding the host editor controller's calls and corner-drag replies.
#include "FarunitClientViewControllerCalls.h"

#include "VLAURemoteViewCoding.h"
#include "VLAUXPCProtocols.h"

#include <cmath>

using platform::foundation::Value;
using platform::xpc::Arguments;

namespace {

// Turns the raw argument lists that arrive from the other process into a typed host call or a
// corner reply, or into nothing. The selector text picks the case, the arguments are decoded one
// by one, and the result is returned only after those it needs have passed, so a caller gets no
// half-read call. A missing or undecodable policy voids a size change but is merely left out of a
// corner reply.
std::optional<VLAUViewSizingPolicy> policyAt(const Arguments& arguments, size_t index)
{
    if (index >= arguments.size())
        return std::nullopt;
    auto archive = VLAUArchiveOf(arguments[index]);
    auto policy = archive ? VLAUViewSizingPolicy::initWithCoder(*archive) : nullptr;
    return policy ? std::optional(*policy) : std::nullopt;
}

} // namespace

std::optional<FarunitClientViewControllerHostCall> FarunitClientViewControllerDecodeHostCall(
    const std::string& selector, const Arguments& arguments)
{
    FarunitClientViewControllerHostCall call;
    if (selector == "pingWithResponse:") {
        call.kind = FarunitClientViewControllerHostCall::Kind::Ping;
        return call;
    }
    if (selector == "resizeDragDidChangeWithIsDragging:") {
        const Value flag = platform::xpc::valueAt(arguments, 0);
        // A number serves as well as a boolean; a value of another kind refuses the call instead
        // of counting as false.
        auto dragging = flag.isBoolean() || flag.isNumber() ? flag.boolValue() : std::nullopt;
        if (!dragging)
            return std::nullopt;
        call.kind = FarunitClientViewControllerHostCall::Kind::ResizeDrag;
        call.dragging = *dragging;
        return call;
    }
    if (selector != "requestSizeChangeWithSize:sizingPolicy:liveResizeStep:changed:")
        return std::nullopt;
    auto size = VLAURemoteViewDecodeSize(platform::xpc::valueAt(arguments, 0));
    auto policy = policyAt(arguments, 1);
    const Value stepValue = platform::xpc::valueAt(arguments, 2);
    auto step = stepValue.isNumber() ? stepValue.integerValue() : std::nullopt;
    // One failed argument refuses the whole request: a good size and step without a policy still
    // give nothing.
    if (!size || !policy || !step)
        return std::nullopt;
    call.kind = FarunitClientViewControllerHostCall::Kind::SizeChange;
    call.size = *size;
    call.policy = *policy;
    call.step = *step;
    return call;
}

std::optional<std::pair<CGSize, std::optional<VLAUViewSizingPolicy>>> FarunitClientViewControllerDecodeCornerReply(
    const Arguments& reply)
{
    auto size = VLAURemoteViewDecodeSize(platform::xpc::valueAt(reply, 0));
    if (!size)
        return std::nullopt;
    // A reply that holds just a size gives that size and no policy, since policyAt checks the
    // index against the length first.
    return std::pair {*size, policyAt(reply, 1)};
}
