// HDXSignatureCoderTests: what each kind feeds, checked against SHA-1 texts of the expected bytes.
#include "HDXSignatureCoder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace platform::foundation;

// SHA-1 of the byte texts in the comments, computed independently of this code.
constexpr const char* kEmpty = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709";       // ""
constexpr const char* kABC = "A9993E364706816ABA3E25717850C26C9CD0D89D";         // "abc"
constexpr const char* kX = "11F6AD8EC52A2984ABAAFD7C3B516503785C2072";           // "x"
constexpr const char* kA = "86F7E437FAA5A7FCE15D1DDCB9EAEAEA377667B8";           // "a"
constexpr const char* kBAC = "5E4DEC23C9AFA48BD5BEE3DAA2A0AB66E147012B";         // "bac"
constexpr const char* kInt32One = "3C585604E87F855973731FEA83E21FAB9392D2FC";    // 01 00 00 00
constexpr const char* kInt64One = "3DA89EE273BE13437E7ECF760F3FBD4DC0E8D1FE";    // 01 00 00 00 00 00 00 00
constexpr const char* kDoubleOne = "3EAFB06982D26CB8D0847B681F31C9055684EEE2";   // 00 00 00 00 00 00 F0 3F
constexpr const char* kByteOne = "BF8B4530D8D246DD74AC53A13471BBA17941DFF7";     // 01
constexpr const char* kErrorD5 = "11CF8DFE4103DC20955BF2DA25E6579293E2FF43";     // "D" 05 00 00 00 00 00 00 00
// The eight FF bytes are the code -1 as a 64-bit integer; the "m" after them is the user info's
// value, without its key.
constexpr const char* kErrorDm = "746FDE31CC2C095A895E2BCF0D346B3031B6AADA";     // "D" FF x8 "m"
constexpr const char* kFloatOne = "5BB96BAED2A67EF718989BF7DE91433CA9B9F8CF";    // 00 00 80 3F
constexpr const char* kMinusTwo = "4FB50FC9DC3DA1D13030E03C5BF206A16A1344DE";    // FE FF FF FF FF FF FF FF
// Numbers are fed lowest byte first, so 0xDEADBEEF is hashed as EF BE AD DE.
constexpr const char* kDeadBeef = "35FFF375B0ADC67863E73B43E9879F81F09799AC";    // EF BE AD DE
constexpr const char* kURL = "89FC4C976579282D9165F64894219143A05B71D7";         // "http://x/"
constexpr const char* kOneQ = "30AD73209A05C3A8259D8E55176FA81DB7D96AA7";        // 01 "q"
// Three feeds in a row: -3 as a 16-bit integer (FD FF), 0.5 as a float (00 00 00 3F) and false
// (00).
constexpr const char* kMixed = "9E1222EE1CC0CF8AB8588B562E2FA7AA47E0745B";       // FD FF 00 00 00 3F 00

// A new coder for each value, because a coder accumulates all it is fed until finalize and a
// shared one would mix the rows.
std::string sign(const Value& value)
{
    HDXSignatureCoder coder;
    coder.encodeObject(value);
    return coder.finalize();
}

TEST(HDXSignatureCoder, ObjectsFeedOnlyTheirBytes)
{
    struct Row { const char* name; Value value; const char* signature; };
    // Rows that share a signature show what the feed leaves out: {"ab", "c"} and {"a", "bc"} both
    // feed abc, so equal signatures do not prove equal values. Dictionary values follow the order
    // of their keys: "a" gives "ab", then "b" gives "c", whatever order they were listed in. Sets
    // are sorted too, while arrays keep their order. The explicit length 3 keeps the zero inside
    // the std::string; without it the literal would already end at "a" and the row would not test
    // the cut.
    const Row rows[] = {
        {"nothing fed", Value(), kEmpty},
        {"strings without separators", Array{"ab", "c"}, kABC},
        {"the other split", Array{"a", "bc"}, kABC},
        {"dictionary values in key order, keys not fed", Dictionary{{"b", "c"}, {"a", "ab"}}, kABC},
        {"other keys, same values in order", Dictionary{{"x", "ab"}, {"y", "c"}}, kABC},
        {"null element feeds nothing", Array{Value(), "x"}, kX},
        {"dates and ordered sets feed nothing", Array{Date{5}, "x", OrderedSet{"y"}}, kX},
        {"int32 is four bytes", int32_t(1), kInt32One},
        {"int64 is eight bytes", int64_t(1), kInt64One},
        {"double is eight bytes", 1.0, kDoubleOne},
        {"true is one byte", true, kByteOne},
        {"int8 is one byte", int8_t(1), kByteOne},
        {"set members sorted", Set{"c", "b", "a"}, kABC},
        {"array order kept", Array{"b", "a", "c"}, kBAC},
        {"string up to its first zero", std::string("a\0b", 3), kA},
        {"empty string, data, array, set and dictionary", Array{"", Data{}, Array{}, Set{}, Dictionary{}}, kEmpty},
        {"error without user info", Value(ErrorValue("D", 5)), kErrorD5},
        {"error with user info", Value(ErrorValue("D", -1, Dictionary{{"k", "m"}})), kErrorDm},
        {"url's absolute string", *URL::fromString("http://x/"), kURL},
        {"nested leaves depth first", Dictionary{{"k", Array{int8_t(1), Dictionary{{"z", "q"}}}}}, kOneQ},
        {"data bytes", Data::fromString("abc"), kABC},
        {"numbers as set members sorted by value", Set{int8_t(3), int8_t(1)}, "DF2B71F6EB25B9768FF32A8105911D193A350EB8"}, // 01 03
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sign(row.value), row.signature);
    }
}

TEST(HDXSignatureCoder, ScalarFeeds)
{
    // Each row carries its own feed as a function, so the typed encode methods can be checked by
    // one loop and several calls can share one coder.
    struct Row { const char* name; std::function<void(HDXSignatureCoder&)> feed; const char* signature; };
    const Row rows[] = {
        {"finalized at once", [](HDXSignatureCoder&) {}, kEmpty},
        {"BOOL", [](HDXSignatureCoder& c) { c.encodeBOOL(true); }, kByteOne},
        {"Int32", [](HDXSignatureCoder& c) { c.encodeInt32(1); }, kInt32One},
        {"UInt32", [](HDXSignatureCoder& c) { c.encodeUInt32(0xDEADBEEF); }, kDeadBeef},
        {"Integer", [](HDXSignatureCoder& c) { c.encodeInteger(-2); }, kMinusTwo},
        {"UInteger", [](HDXSignatureCoder& c) { c.encodeUInteger(1); }, kInt64One},
        {"Float", [](HDXSignatureCoder& c) { c.encodeFloat(1.0f); }, kFloatOne},
        {"Double", [](HDXSignatureCoder& c) { c.encodeDouble(1.0); }, kDoubleOne},
        {"String", [](HDXSignatureCoder& c) { c.encodeString("abc"); }, kABC},
        {"a sequence in feeding order",
            [](HDXSignatureCoder& c) {
                // The declared number type sets the width: the value is passed as int64_t, but
                // SInt16 makes it feed two bytes, not eight.
                c.encodeNumber(Number(NumberType::SInt16, int64_t(-3)));
                c.encodeFloat(0.5f);
                // False still feeds a zero byte, unlike a null value, which feeds nothing.
                c.encodeBOOL(false);
            },
            kMixed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HDXSignatureCoder coder;
        row.feed(coder);
        EXPECT_EQ(coder.finalize(), row.signature);
    }
}

TEST(HDXSignatureCoder, SignatureForDictionary)
{
    // The keys are listed out of order on purpose: "1" must come first, so "ab" and then "c" give
    // abc.
    EXPECT_EQ(HDXSignatureCoder::signatureForDictionary(Dictionary{{"2", "c"}, {"1", "ab"}}), kABC);
    // An empty dictionary gives the signature of a coder that was fed nothing.
    EXPECT_EQ(HDXSignatureCoder::signatureForDictionary(Dictionary{}), kEmpty);
}

} // namespace
