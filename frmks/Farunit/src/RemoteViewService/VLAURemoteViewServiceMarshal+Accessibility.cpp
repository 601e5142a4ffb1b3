// VLAURemoteViewServiceMarshal: the host's questions about the guest's accessibility elements, answered here on the
// main thread: roles, values and presses of elements the host knows by their tokens.
#include "VLAURemoteViewServiceMarshal.h"

#include "VLAURemoteAccessibilityRequest.h"
#include "VLAURemoteViewSwitches.h"

#include "platform/AppKit/RemoteAccessibility.h"
#include "platform/AppKit/View.h"

using platform::appkit::AccessibleElement;
using platform::appkit::RemoteAccessibility;
using platform::appkit::View;
using platform::foundation::Value;

namespace {

bool inTree(const std::shared_ptr<View>& root, std::shared_ptr<View> view)
{
    for (; view; view = view->superview())
        if (view == root)
            return true;
    return false;
}

VLAURemoteAccessibilityAnswer answer(VLAURemoteAccessibilityQueryKind kind, View& view)
{
    using Status = VLAURemoteAccessibilityStatus;
    auto* element = dynamic_cast<AccessibleElement*>(&view);
    switch (kind) {
    case VLAURemoteAccessibilityQueryKind::Role:
        return {Status::Answered, Value(element ? element->accessibilityRole() : std::string("AXGroup"))};
    case VLAURemoteAccessibilityQueryKind::Value:
        if (auto value = element ? element->accessibilityValue() : std::nullopt)
            return {Status::Answered, std::move(*value)};
        return {Status::Unsupported, Value()};
    case VLAURemoteAccessibilityQueryKind::Press:
        if (element && element->accessibilityPerformPress())
            return {Status::Answered, Value(true)};
        return {Status::Unsupported, Value()};
    }
    return {Status::Unsupported, Value()};
}

} // namespace

void VLAURemoteViewServiceMarshal::answerAccessibilityRequest(const Value& request,
    const platform::xpc::ReplyHandler& reply)
{
    VLAURemoteAccessibilityReply answers;
    auto root = guestRootView();
    const auto* bytes = request.data();
    auto queries = bytes ? VLAURemoteAccessibilityDecodeRequest(*bytes)
                         : platform::Result<std::vector<VLAURemoteAccessibilityQuery>>(
                             platform::Error {std::string(VLAURemoteAccessibilityErrorDomain), 1, "no request"});
    if (!queries) {
        answers.refusal = VLAURemoteAccessibilityRefusal::Malformed;
        if (VLAURemoteViewTraceEnabled())
            VLAURemoteViewLog("refused an accessibility request: " + queries.error().message);
    } else if (m_invalidated || !root || !RemoteAccessibility::available()) {
        answers.refusal = VLAURemoteAccessibilityRefusal::Unavailable;
    } else {
        // Only this connection's guest answers: the session nonce is shared by
        // every element of this process, so a host that guessed the id of
        // another host's element must still find nothing.
        for (const auto& query : *queries) {
            auto view = RemoteAccessibility::localElementForToken(query.token);
            if (!view || !inTree(root, view)) {
                answers.answers.push_back({VLAURemoteAccessibilityStatus::NoElement, Value()});
                continue;
            }
            answers.answers.push_back(answer(query.kind, *view));
        }
    }
    reply({Value(VLAURemoteAccessibilityEncodeReply(answers))});
}
