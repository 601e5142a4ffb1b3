// HDXSignatureCoder: the SHA-1 signature of a sequence of values, fed as raw bytes.
#pragma once

#include "HDXDigest.h"

#include "platform/Foundation/Value.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Only the values' bytes are fed: no type marks, lengths, separators or
// dictionary keys, so ["ab", "c"] and ["a", "bc"] sign alike. Multi-byte
// values are little-endian. A class with a signature feeds its fields in a
// fixed order through encodeSignature(coder); that order is part of its
// contract. One coder yields one signature and is fed by one thread at a time.
class HDXSignatureCoder {
public:
    HDXSignatureCoder();

    void encodeBOOL(bool flag);                // 1 byte, 0 or 1.
    void encodeInt32(int32_t value);           // 4 bytes.
    void encodeUInt32(uint32_t value);         // 4 bytes.
    void encodeInteger(int64_t value);         // 8 bytes.
    void encodeUInteger(uint64_t value);       // 8 bytes.
    void encodeFloat(float value);             // 4 bytes, IEEE 754.
    void encodeDouble(double value);           // 8 bytes, IEEE 754.
    // The UTF-8 bytes up to the first zero byte.
    void encodeString(std::string_view text);
    void encodeURL(const platform::foundation::URL& url);
    void encodeData(std::span<const uint8_t> bytes);
    // The value in its own scalar type, as many bytes as the type is wide.
    void encodeNumber(const platform::foundation::Number& number);
    void encodeArray(const platform::foundation::Array& array);
    // Members in ascending compare() order.
    void encodeSet(const platform::foundation::Set& set);
    // Values in ascending compare() order of their keys; keys are not fed.
    void encodeDictionary(const platform::foundation::Dictionary& dictionary);
    // Domain, code as 8 bytes, then the user info when there is one.
    void encodeError(const platform::foundation::ErrorValue& error);
    // By kind: booleans 1 byte, numbers, strings, data, URLs, errors, arrays,
    // sets and dictionaries as above; null, dates and ordered sets feed nothing.
    void encodeObject(const platform::foundation::Value& object);

    // The digest as 40 upper-case hexadecimal digits. The coder is spent afterwards.
    std::string finalize();

    static std::string signatureForDictionary(const platform::foundation::Dictionary& dictionary);

private:
    template<typename T>
    void encodeScalar(T value);

    HDXDigest m_ctx{HDXDigest::Algorithm::SHA1};
};
