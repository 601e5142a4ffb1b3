// RLYDeviceIdentity: the UID rule, the MAC normaliser and the TXT integer reader.
#include "RLYDeviceIdentity.h"

#include <cctype>
#include <charconv>

// Builds device UIDs from TXT records and holds the small text helpers this needs. RLYDeviceUID()
// looks keys up through RLYTxtValue() and sends a "deviceid" through
// RLYCompatibleMacAddressString(), which relies on chunked() and RLYUpperCased(). The functions
// keep no state and return new values. RLYManager's latency pass recognises devices by the prefix
// put on here.
std::string RLYLowerCased(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string RLYUpperCased(std::string_view text)
{
    std::string upper(text);
    // The cast to unsigned char matters: std::toupper is undefined for negative values other than
    // EOF, which bytes above 127 can be in a plain char.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

std::string RLYDeviceUID(const RLYTxtRecord& txtRecord, std::string_view macAddress)
{
    std::string uid(RLYDeviceUIDPrefix);
    if (txtRecord.contains("gid")) {
        if (auto tsid = RLYTxtValue(txtRecord, "tsid"))
            return uid + *tsid;
        if (auto psgid = RLYTxtValue(txtRecord, "psgid"))
            return uid + *psgid;
    }
    if (auto deviceID = RLYTxtValue(txtRecord, "deviceid"))
        return uid + RLYCompatibleMacAddressString(*deviceID);
    // Goes in as given; only "deviceid" is normalised.
    return uid.append(macAddress);
}

std::string RLYCompatibleMacAddressString(std::string_view text)
{
    // A single colon is enough for the text to count as already divided.
    if (text.find(':') != std::string_view::npos)
        return RLYUpperCased(text);
    std::string joined;
    // An odd length leaves a short last piece: "aabbc" gives "AA:BB:C".
    for (const std::string& piece : chunked(text, 2)) {
        if (!joined.empty())
            joined.push_back(':');
        joined += piece;
    }
    return RLYUpperCased(joined);
}

std::vector<std::string> chunked(std::string_view text, size_t size)
{
    std::vector<std::string> pieces;
    // A step of zero would never move the offset, and the loop would not end.
    if (size == 0)
        size = 1;
    for (size_t offset = 0; offset < text.size(); offset += size)
        pieces.emplace_back(text.substr(offset, size));
    return pieces;
}

std::optional<int64_t> RLYParseTxtInteger(std::string_view value)
{
    std::string_view digits = value;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // Catches a lone sign as well as an empty value.
    if (digits.empty())
        return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    // Read with the sign so that the most negative value fits.
    const std::string signedText = (negative ? "-" : "") + std::string(digits);
    int64_t result = 0;
    const auto [end, error] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), result);
    // 9223372036854775807 is accepted and one more is out of range, giving none;
    // -9223372036854775808 still fits. The sign text above leaves out "+", which std::from_chars
    // does not accept.
    if (error != std::errc() || end != signedText.data() + signedText.size())
        return std::nullopt;
    return result;
}

std::optional<std::string> RLYTxtValue(const RLYTxtRecord& record, const std::string& key)
{
    const auto found = record.find(key);
    if (found == record.end())
        return std::nullopt;
    return found->second;
}
