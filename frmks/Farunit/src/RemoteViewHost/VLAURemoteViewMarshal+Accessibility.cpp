// VLAURemoteViewMarshal: questions about the guest's accessibility elements, asked over the connection and waited for.
#include "VLAURemoteViewMarshal.h"

#include "platform/AppKit/RemoteAccessibility.h"

#include <cstdio>

using platform::foundation::Data;
using platform::foundation::Value;

namespace {

// Each code names one cause: 1 a request or reply that cannot be used, 2 an ended connection, 3 a
// foreign element, 4 no answer, 5 and 6 the guest's own refusals.
platform::Error failure(int64_t code, std::string message)
{
    return {std::string(VLAURemoteAccessibilityErrorDomain), code, std::move(message)};
}

} // namespace

platform::Result<std::vector<VLAURemoteAccessibilityAnswer>> VLAURemoteViewMarshal::askGuestAccessibility(
    const std::vector<VLAURemoteAccessibilityQuery>& queries, double timeout)
{
    // waitForReply tests this too, but its false would come out as code 4.
    if (!m_valid || !m_connection)
        return failure(2, "the connection to the guest has ended");
    // A token the service did not hand out would only tell it about another process's elements.
    for (const auto& query : queries) {
        // One undecodable or foreign token fails the whole batch before anything is sent. Until
        // bootstrap stores a process identifier, tokens are compared with 0.
        auto token = platform::appkit::RemoteAccessibilityToken::decode(query.token);
        if (!token || token->pid != m_serviceProcessIdentifier)
            return failure(3, "an element that is not the guest's");
    }
    const Data request = VLAURemoteAccessibilityEncodeRequest(queries);
    if (request.empty())
        return failure(1, "a request asks between 1 and " + std::to_string(VLAURemoteAccessibilityMaxQueries)
            + " questions");
    std::optional<Data> bytes;
    // Capturing the local by reference works because waitForReply drops the callback before it
    // returns.
    const bool answered = waitForReply("performAccessibilityRequest:reply:", {Value(request)}, timeout,
        [&bytes](const platform::xpc::Arguments& reply) {
            if (const Data* data = platform::xpc::valueAt(reply, 0).data())
                bytes = *data;
        });
    // A proxy error also gives false, so code 4 can come before the timeout has run out.
    if (!answered) {
        char seconds[32];
        // The %g format prints 2.0 as "2" and 0.5 as "0.5".
        std::snprintf(seconds, sizeof seconds, "%g", timeout);
        return failure(4, std::string("the guest did not answer within ") + seconds + " s");
    }
    if (!bytes)
        return failure(1, "the guest's reply holds no record");
    auto reply = VLAURemoteAccessibilityDecodeReply(*bytes, queries.size());
    if (!reply)
        return failure(1, "the guest's reply is malformed: " + reply.error().message);
    // Unavailable, like a value outside the listed cases, falls through to the last return.
    switch (reply->refusal) {
    case VLAURemoteAccessibilityRefusal::None:
        return std::move(reply->answers);
    case VLAURemoteAccessibilityRefusal::Malformed:
        return failure(5, "the guest found the request malformed");
    case VLAURemoteAccessibilityRefusal::Unavailable:
        break;
    }
    return failure(6, "the guest has no elements to answer for");
}
