// VLAURemoteAccessibilityRequest: what the host asks of the guest's accessibility elements (their roles, their
// values, a press) and what the guest answers, as bounded records that travel as one data argument each way.
#pragma once

// Both records are outside input for the side that reads them, so both
// decoders take exactly one well-formed record or nothing:
//
//   request  "AXQ1", u16 count (1 to 64), count × {u8 kind (1 role, 2 value,
//            3 press), 24-byte element token}
//   reply    "AXR1", u8 refusal (0 none, 1 malformed, 2 unavailable),
//            u16 count (0 when refused, else the request's), count ×
//            {u8 status, u8 value kind (0 none, 1 bool, 2 integer, 3 double,
//            4 string), u16 length, the value's bytes}
//
// Numbers are little-endian; a bool is one byte 0 or 1, an integer or a
// double eight bytes (a double finite), a string at most 1,024 bytes of UTF-8.
// An answer that is not "answered" carries no value. Nothing may follow.

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

enum class VLAURemoteAccessibilityQueryKind : uint8_t {
    Role = 1,
    Value = 2,
    Press = 3,
};

struct VLAURemoteAccessibilityQuery {
    VLAURemoteAccessibilityQueryKind kind = VLAURemoteAccessibilityQueryKind::Role;
    platform::foundation::Data token; // one element token, as handed out
    bool operator==(const VLAURemoteAccessibilityQuery&) const = default;
};

enum class VLAURemoteAccessibilityStatus : uint8_t {
    Answered = 0,
    NoElement = 1,   // forged, stale, of another process, or outside this connection's guest
    Unsupported = 2, // the element has no value, or takes no press
    TooLarge = 3,    // the value is past the record's bound or of a kind it cannot carry
};

// Why the guest answered none of the queries.
enum class VLAURemoteAccessibilityRefusal : uint8_t {
    None = 0,
    Malformed = 1,
    Unavailable = 2, // no remote elements, no guest, or the connection has ended
};

struct VLAURemoteAccessibilityAnswer {
    VLAURemoteAccessibilityStatus status = VLAURemoteAccessibilityStatus::NoElement;
    // Answered: the role's string, the element's value, or true for a press taken.
    platform::foundation::Value value;
    bool operator==(const VLAURemoteAccessibilityAnswer&) const = default;
};

struct VLAURemoteAccessibilityReply {
    VLAURemoteAccessibilityRefusal refusal = VLAURemoteAccessibilityRefusal::None;
    std::vector<VLAURemoteAccessibilityAnswer> answers;
    bool operator==(const VLAURemoteAccessibilityReply&) const = default;
};

inline constexpr size_t VLAURemoteAccessibilityMaxQueries = 64;
inline constexpr size_t VLAURemoteAccessibilityMaxText = 1024;
inline constexpr std::string_view VLAURemoteAccessibilityErrorDomain = "VLAURemoteAccessibility";

// Empty data when the queries break a bound (none, too many, a token of the wrong size).
platform::foundation::Data VLAURemoteAccessibilityEncodeRequest(const std::vector<VLAURemoteAccessibilityQuery>& queries);
platform::Result<std::vector<VLAURemoteAccessibilityQuery>> VLAURemoteAccessibilityDecodeRequest(
    const platform::foundation::Data& bytes);

// An answer whose value the record cannot carry is sent as TooLarge, without it.
platform::foundation::Data VLAURemoteAccessibilityEncodeReply(const VLAURemoteAccessibilityReply& reply);
// `expected` is the number of queries asked: a reply with another count is malformed.
platform::Result<VLAURemoteAccessibilityReply> VLAURemoteAccessibilityDecodeReply(
    const platform::foundation::Data& bytes, size_t expected);
