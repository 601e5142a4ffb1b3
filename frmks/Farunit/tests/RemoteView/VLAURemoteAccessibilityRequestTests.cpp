// VLAURemoteAccessibilityRequestTests: the question and answer records round trip, and every form that breaks a
// bound is refused with its reason.
#include "VLAURemoteAccessibilityRequest.h"

#include "platform/AppKit/RemoteAccessibility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using platform::foundation::Data;
using platform::foundation::Value;
using Kind = VLAURemoteAccessibilityQueryKind;
using Status = VLAURemoteAccessibilityStatus;

namespace {

// Checks both directions of the accessibility exchange: a request that asks about elements by
// token, and a reply with one answer for each question. Valid records go through the encoder and
// the decoder and must come back equal. Broken requests are made by changing bytes of a good one,
// while broken replies are mostly written by hand, since the encoder doesn't produce those forms.
// The decoder must refuse each with a message that holds the expected reason. Scalars are copied
// in host byte order, and the fixed offsets count on the low byte coming first.
Data token(uint64_t id = 5)
{
    return platform::appkit::RemoteAccessibilityToken {4242, id, 0x1234}.encode();
}

std::vector<uint8_t> bytesOf(const Data& data)
{
    return {data.begin(), data.end()};
}

Data dataOf(std::vector<uint8_t> bytes)
{
    return Data(std::move(bytes));
}

// Appends the scalar's bytes in host order. The width comes from the argument's type, so the
// callers' casts and field types decide the layout. The data pointer is taken after the resize,
// which may move the buffer.
template<typename T>
void put(std::vector<uint8_t>& bytes, T value)
{
    const size_t at = bytes.size();
    bytes.resize(at + sizeof value);
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// A reply record written by hand: header, then answers of (status, kind, declared length, bytes).
struct RawAnswer {
    // The rows use 0 for an answered question and 1 for no element. 4 is the first value the
    // decoder doesn't know.
    uint8_t status;
    // 0 is an empty value, 1 a flag, 2 an integer, 3 a floating number and 4 a text. 5 is unknown.
    uint8_t kind;
    // Kept apart from the bytes so that a row can lie: a length of 1 with no bytes makes a record
    // that ends inside its value.
    uint16_t length;
    std::vector<uint8_t> bytes;
};
// The count is written as given and not taken from the answers, so a header can promise an answer
// that never follows. The header takes 4 + 1 + 2 = 7 bytes, and trailing adds that many zero bytes
// at the end.
Data rawReply(uint8_t refusal, uint16_t count, const std::vector<RawAnswer>& answers, size_t trailing = 0)
{
    std::vector<uint8_t> bytes;
    put(bytes, uint32_t(0x31525841));
    put(bytes, refusal);
    put(bytes, count);
    for (const auto& answer : answers) {
        put(bytes, answer.status);
        put(bytes, answer.kind);
        put(bytes, answer.length);
        bytes.insert(bytes.end(), answer.bytes.begin(), answer.bytes.end());
    }
    bytes.resize(bytes.size() + trailing);
    return dataOf(std::move(bytes));
}

} // namespace

TEST(RemoteAccessibilityRequest, QuestionsRoundTripUpToTheirBound)
{
    std::vector<VLAURemoteAccessibilityQuery> most;
    // The kinds cycle through 1, 2 and 3 and the tokens count up from 1, so a question that was
    // lost or moved would show in the comparison.
    for (size_t index = 0; index < VLAURemoteAccessibilityMaxQueries; ++index)
        most.push_back({Kind(1 + index % 3), token(index + 1)});
    struct Row { const char* name; std::vector<VLAURemoteAccessibilityQuery> queries; };
    const Row rows[] = {
        {"one role", {{Kind::Role, token()}}},
        {"each kind", {{Kind::Role, token(1)}, {Kind::Value, token(2)}, {Kind::Press, token(3)}}},
        {"the most a request holds", most},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Data bytes = VLAURemoteAccessibilityEncodeRequest(row.queries);
        // Six bytes of header, then 25 for a question: one for the kind and 24 for the token. One
        // question takes 31 bytes and 64 take 1606.
        ASSERT_EQ(bytes.size(), 6 + 25 * row.queries.size());
        auto decoded = VLAURemoteAccessibilityDecodeRequest(bytes);
        ASSERT_TRUE(decoded) << decoded.error().message;
        EXPECT_EQ(*decoded, row.queries);
    }
    // The rows hold their own copy of the list, so growing it here affects only the next check.
    most.push_back({Kind::Role, token()});
    EXPECT_TRUE(VLAURemoteAccessibilityEncodeRequest(most).empty()) << "one past the bound is not written";
    // An empty result is how the encoder reports a request it can't write, be it too long, without
    // questions, or with a token of the wrong size.
    EXPECT_TRUE(VLAURemoteAccessibilityEncodeRequest({}).empty());
    EXPECT_TRUE(VLAURemoteAccessibilityEncodeRequest({{Kind::Role, Data::fromString("short")}}).empty());
}

TEST(RemoteAccessibilityRequest, MalformedQuestionsAreRefusedWithTheirReason)
{
    // One question, so 31 bytes: the magic at 0, the count at 4, the kind at 6 and the token from
    // 7 on.
    const auto good = bytesOf(VLAURemoteAccessibilityEncodeRequest({{Kind::Value, token()}}));
    // Works on a copy, so each row starts from the same good request and differs in one byte.
    auto changed = [&](size_t at, uint8_t byte) {
        auto bytes = good;
        bytes.at(at) = byte;
        return bytes;
    };
    auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + long(size)); };
    auto grown = good;
    grown.push_back(0);
    // Sets the low byte of the count to 2 while the bytes still hold one question, so 56 bytes are
    // promised and 31 are there.
    std::vector<uint8_t> claimsTwo = changed(4, 2);
    struct Row { const char* name; std::vector<uint8_t> bytes; const char* reason; };
    // The reasons also fix an order of checks. Five bytes keep the magic but cut the count in
    // half, and this is reported as a count out of range and not as a wrong size.
    const Row rows[] = {
        {"nothing", {}, "not an accessibility request"},
        {"a wrong magic", changed(0, 'X'), "not an accessibility request"},
        {"no count", cut(5), "between 1 and 64"},
        {"a count of none", changed(4, 0), "between 1 and 64"},
        {"a count past the bound", changed(4, 65), "between 1 and 64"},
        {"a count the bytes do not hold", claimsTwo, "does not match its count"},
        {"a byte left over", grown, "does not match its count"},
        {"a cut token", cut(good.size() - 1), "does not match its count"},
        {"kind zero", changed(6, 0), "unknown question kind 0"},
        {"an unknown kind", changed(6, 4), "unknown question kind 4"},
        {"a token with a wrong magic", changed(7, 0), "names no element token"},
        {"a token naming no process", [&] {
             auto bytes = good;
             // Offset 11 is the header's 6 bytes, the kind and the 4 bytes of the token's own
             // magic. The next four bytes hold the process id, and a token with process 0 names no
             // element.
             std::memset(bytes.data() + 11, 0, 4);
             return bytes;
         }(), "names no element token"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto decoded = VLAURemoteAccessibilityDecodeRequest(dataOf(row.bytes));
        ASSERT_FALSE(decoded);
        // Looks for the reason inside the message, so the wording around it may change.
        EXPECT_NE(decoded.error().message.find(row.reason), std::string::npos) << decoded.error().message;
        EXPECT_EQ(decoded.error().domain, VLAURemoteAccessibilityErrorDomain);
    }
}

TEST(RemoteAccessibilityRequest, AnswersRoundTripAndWhatTheRecordCannotCarryIsSentAsTooLarge)
{
    const std::string longest(VLAURemoteAccessibilityMaxText, 'x');
    struct Row {
        const char* name;
        VLAURemoteAccessibilityAnswer sent;
        VLAURemoteAccessibilityAnswer received;
    };
    // TooLarge covers more than length: NaN, an unsigned number above INT64_MAX and a value of
    // class Data come back with it too. A status other than Answered arrives without its value,
    // even if the sender left one in.
    const Row rows[] = {
        {"a role", {Status::Answered, Value("AXCheckBox")}, {Status::Answered, Value("AXCheckBox")}},
        {"the longest text", {Status::Answered, Value(longest)}, {Status::Answered, Value(longest)}},
        {"a flag", {Status::Answered, Value(false)}, {Status::Answered, Value(false)}},
        {"an integer", {Status::Answered, Value(int64_t(-3))}, {Status::Answered, Value(int64_t(-3))}},
        {"a number", {Status::Answered, Value(0.5)}, {Status::Answered, Value(0.5)}},
        {"no element", {Status::NoElement, Value()}, {Status::NoElement, Value()}},
        {"unsupported, its value dropped", {Status::Unsupported, Value("stale")}, {Status::Unsupported, Value()}},
        {"a text past the bound", {Status::Answered, Value(longest + "x")}, {Status::TooLarge, Value()}},
        {"a number that is none", {Status::Answered, Value(std::nan(""))}, {Status::TooLarge, Value()}},
        {"an unsigned past the signed range",
            {Status::Answered, Value(platform::foundation::Number::unsignedInteger(uint64_t(INT64_MAX) + 1))},
            {Status::TooLarge, Value()}},
        {"a kind it does not carry", {Status::Answered, Value(Data::fromString("bytes"))}, {Status::TooLarge, Value()}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A value that can't be carried doesn't fail the reply. The record still decodes, and the
        // answer alone changes its status.
        const Data bytes = VLAURemoteAccessibilityEncodeReply({VLAURemoteAccessibilityRefusal::None, {row.sent}});
        auto decoded = VLAURemoteAccessibilityDecodeReply(bytes, 1);
        ASSERT_TRUE(decoded) << decoded.error().message;
        EXPECT_EQ(decoded->refusal, VLAURemoteAccessibilityRefusal::None);
        ASSERT_EQ(decoded->answers.size(), 1u);
        EXPECT_EQ(decoded->answers[0], row.received);
    }
    for (auto refusal : {VLAURemoteAccessibilityRefusal::Malformed, VLAURemoteAccessibilityRefusal::Unavailable}) {
        SCOPED_TRACE(int(refusal));
        // The answer handed in with the refusal is dropped when it is encoded, and the decoder
        // accepts none although three questions were asked, because the count is not held against
        // a refusal.
        auto decoded = VLAURemoteAccessibilityDecodeReply(
            VLAURemoteAccessibilityEncodeReply({refusal, {{Status::Answered, Value(1)}}}), 3);
        ASSERT_TRUE(decoded) << decoded.error().message;
        EXPECT_EQ(decoded->refusal, refusal);
        EXPECT_TRUE(decoded->answers.empty()) << "a refusal carries no answers";
    }
}

TEST(RemoteAccessibilityRequest, MalformedAnswersAreRefusedWithTheirReason)
{
    // Gives the raw bytes of a scalar in host order; a double makes the eight that the number kind
    // needs.
    auto eight = [](auto scalar) {
        std::vector<uint8_t> bytes(sizeof scalar);
        std::memcpy(bytes.data(), &scalar, sizeof scalar);
        return bytes;
    };
    // expected is the number of questions that were asked, which the decoder compares with the
    // count in the header.
    struct Row { const char* name; Data bytes; size_t expected; const char* reason; };
    // Apart from the first two, each row breaks one rule in a record that is otherwise well
    // formed. The text of 1025 bytes declares its true length, so the bound of 1024 is what
    // refuses it. In the UTF-8 row 0xC3 opens a two-byte sequence and 0x28 can't continue it.
    const Row rows[] = {
        {"nothing", Data(), 1, "not an accessibility reply"},
        {"a request instead", VLAURemoteAccessibilityEncodeRequest({{Kind::Role, token()}}), 1,
            "not an accessibility reply"},
        {"an unknown refusal", rawReply(3, 0, {}), 0, "refusal is unknown"},
        {"fewer answers than questions", rawReply(0, 1, {{0, 1, 1, {1}}}), 2, "answers 1 of 2"},
        {"more answers than questions", rawReply(0, 2, {{0, 1, 1, {1}}, {0, 1, 1, {1}}}), 1, "answers 2 of 1"},
        {"a refusal with answers", rawReply(2, 1, {{0, 1, 1, {1}}}), 1, "a refusal carries answers"},
        {"cut inside an answer", rawReply(0, 1, {{0, 1, 1, {}}}, 0), 1, "ends inside a value"},
        {"cut before an answer", rawReply(0, 1, {}), 1, "ends inside an answer"},
        {"an unknown status", rawReply(0, 1, {{4, 0, 0, {}}}), 1, "unknown answer status 4"},
        {"no element with a value", rawReply(0, 1, {{1, 1, 1, {1}}}), 1, "carries a value"},
        {"an unknown value kind", rawReply(0, 1, {{0, 5, 0, {}}}), 1, "unknown value kind 5"},
        {"an empty value with bytes", rawReply(0, 1, {{0, 0, 1, {7}}}), 1, "carries bytes"},
        {"a flag of 2", rawReply(0, 1, {{0, 1, 1, {2}}}), 1, "0 or 1"},
        {"a short integer", rawReply(0, 1, {{0, 2, 4, {1, 0, 0, 0}}}), 1, "integer is not eight bytes"},
        {"an infinite number", rawReply(0, 1, {{0, 3, 8, eight(std::numeric_limits<double>::infinity())}}), 1,
            "not finite"},
        {"a text past the bound", rawReply(0, 1, {{0, 4, 1025, std::vector<uint8_t>(1025, 'x')}}), 1,
            "longer than 1024"},
        {"a text that is not UTF-8", rawReply(0, 1, {{0, 4, 2, {0xC3, 0x28}}}), 1, "not UTF-8"},
        {"a byte left over", rawReply(0, 1, {{0, 1, 1, {1}}}, 1), 1, "bytes after its answers"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto decoded = VLAURemoteAccessibilityDecodeReply(row.bytes, row.expected);
        ASSERT_FALSE(decoded);
        EXPECT_NE(decoded.error().message.find(row.reason), std::string::npos) << decoded.error().message;
    }
}
