// HDXChannel: names, order keys and descriptions of channels.
#include "HDXChannel.h"

#include <cmath>

namespace {

// The match is exact and case-sensitive. Number doubles as the "no such name" result, so "Left" or
// an empty text gives Number.
HDXChannel::Name nameFor(std::string_view text) noexcept
{
    if (text == HDXChannelMono)
        return HDXChannel::Name::Mono;
    if (text == HDXChannelLeft)
        return HDXChannel::Name::Left;
    if (text == HDXChannelRight)
        return HDXChannel::Name::Right;
    return HDXChannel::Name::Number;
}

} // namespace

HDXChannel::HDXChannel(std::string_view name) : m_name(nameFor(name))
{
    // Without this stop an unknown name would pass as channel number 0, since m_number keeps its
    // default.
    platform::check(m_name != Name::Number, "a channel name is \"mono\", \"left\" or \"right\"");
}

bool HDXChannel::isName(std::string_view name) noexcept
{
    return nameFor(name) != Name::Number;
}

std::optional<HDXChannel> HDXChannel::fromValue(const platform::foundation::Value& value)
{
    if (const std::string* text = value.string()) {
        // Tested first because the constructor below stops the process on an unknown name.
        if (!isName(*text))
            return std::nullopt;
        return HDXChannel(std::string_view(*text));
    }
    if (std::optional<bool> flag = value.boolean())
        return HDXChannel(uint64_t(*flag ? 1 : 0));
    const platform::foundation::Number* number = value.number();
    if (!number)
        return std::nullopt;
    if (number->isFloatingPoint()) {
        // Truncation comes before the range test, so 2.9 reads as 2 and -0.5 as 0, while -1.0 is
        // refused. The cast below is undefined for values outside the uint64_t range, so they must
        // be refused here.
        double real = std::trunc(number->doubleValue());
        // 2^64 and beyond have no integer value to keep.
        if (!std::isfinite(real) || real < 0.0 || real >= 18446744073709551616.0)
            return std::nullopt;
        return HDXChannel(static_cast<uint64_t>(real));
    }
    if (number->isUnsigned())
        return HDXChannel(number->uint64Value());
    int64_t integer = number->int64Value();
    // A negative number must leave here, as the constructor would stop the process on it.
    if (integer < 0)
        return std::nullopt;
    return HDXChannel(integer);
}

platform::foundation::Value HDXChannel::value() const
{
    if (isNumber())
        return platform::foundation::Value(m_number);
    return platform::foundation::Value(nameText());
}

std::string_view HDXChannel::nameText() const noexcept
{
    switch (m_name) {
    case Name::Mono:
        return HDXChannelMono;
    case Name::Left:
        return HDXChannelLeft;
    case Name::Right:
        return HDXChannelRight;
    case Name::Number:
        break;
    }
    return {};
}

// Numbers past INT64_MAX share one key, so equal keys do not prove equal channels.
int64_t HDXChannel::orderKey(int64_t monoKey) const noexcept
{
    switch (m_name) {
    case Name::Mono:
        return monoKey;
    case Name::Left:
        return -2;
    case Name::Right:
        return -1;
    case Name::Number:
        break;
    }
    // Numbers past INT64_MAX cannot come from a signed value; keep them last.
    return m_number > uint64_t(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(m_number);
}

std::string HDXChannel::description() const
{
    switch (m_name) {
    case Name::Mono:
        return "M";
    case Name::Left:
        return "L";
    case Name::Right:
        return "R";
    case Name::Number:
        break;
    }
    return std::to_string(m_number);
}

size_t HDXChannel::hash() const noexcept
{
    // Named channels all hold number 0; hashing their text keeps them apart from each other and
    // from channel 0.
    return isNumber() ? std::hash<uint64_t>()(m_number) : std::hash<std::string_view>()(nameText());
}

std::strong_ordering HDXChannel::comparePlain(const HDXChannel& a, const HDXChannel& b) noexcept
{
    if (a.isNumber() != b.isNumber())
        return a.isNumber() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (a.isNumber())
        return a.m_number <=> b.m_number;
    // Text order puts "left" before "mono" before "right", unlike orderKey, whose default puts
    // "mono" first.
    int order = a.nameText().compare(b.nameText());
    return order <=> 0;
}
