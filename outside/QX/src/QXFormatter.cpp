// QXFormatter: the scaled and the hertz formatter.
#include "QXFormatter.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The most a conversion's width or precision may ask for.
constexpr int kMaxFieldSize = 64;

// Offsets into the format, with the end exclusive: fixedTexts() takes what lies before the start
// and what lies from the end on.
struct Conversion {
    size_t start = 0;  // Of the "%".
    size_t end = 0;    // One past the conversion letter.
};

// The one floating conversion of a safe format.
std::optional<Conversion> findConversion(const std::string& format)
{
    // Stays empty when the format has no conversion at all, so callers refuse that case just as
    // they refuse a malformed one.
    std::optional<Conversion> found;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        // Both characters are skipped so the second "%" is not taken for the start of a
        // conversion. A lone "%" at the very end goes on and is refused below.
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        // A second conversion would make snprintf read an argument that apply() does not pass.
        if (found)
            return std::nullopt;
        size_t j = i + 1;
        while (j < format.size() && std::string_view("-+ #0").find(format[j]) != std::string_view::npos)
            ++j;
        // Passes over the digits and tells whether the field is acceptable: no digits, or at most
        // two worth no more than kMaxFieldSize. 64 passes; 65 and 100 do not. The length is tested
        // first, so atoi is not given a number too large for an int.
        auto number = [&](size_t& at) {
            size_t begin = at;
            while (at < format.size() && std::isdigit(static_cast<unsigned char>(format[at])))
                ++at;
            return at - begin <= 2 && (at == begin || std::atoi(format.c_str() + begin) <= kMaxFieldSize);
        };
        if (!number(j))
            return std::nullopt;
        if (j < format.size() && format[j] == '.') {
            ++j;
            if (!number(j))
                return std::nullopt;
        }
        // These letters all take a double, which is what apply() passes. A "*" or a length
        // modifier such as "l" ends up here too and is refused.
        if (j >= format.size() || std::string_view("fFeEgG").find(format[j]) == std::string_view::npos)
            return std::nullopt;
        found = Conversion{i, j + 1};
        i = j;
    }
    return found;
}

std::string apply(const std::string& format, double value)
{
    // snprintf cuts a longer result to 255 characters; a huge value under "%f" can need over 300
    // digits.
    char text[256];
    // The format was checked to hold one floating conversion.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int written = std::snprintf(text, sizeof text, format.c_str(), value);
#pragma GCC diagnostic pop
    return written < 0 ? std::string() : std::string(text);
}

// The fixed texts before and after a format's conversion, "%%" read as "%", trimmed.
std::pair<std::string, std::string> fixedTexts(const std::string& format)
{
    auto conversion = findConversion(format);
    // For "%.0f %%" the text before is empty and the text after is "%". Trimming lets a typed
    // "50%" match as well as "50 %".
    auto unescape = [](std::string_view part) {
        std::string out;
        for (size_t i = 0; i < part.size(); ++i) {
            out += part[i];
            if (part[i] == '%' && i + 1 < part.size() && part[i + 1] == '%')
                ++i;
        }
        size_t first = out.find_first_not_of(" \t");
        size_t last = out.find_last_not_of(" \t");
        return first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
    };
    if (!conversion)
        return {};
    return {unescape(std::string_view(format).substr(0, conversion->start)),
        unescape(std::string_view(format).substr(conversion->end))};
}

std::string trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\n");
    size_t last = text.find_last_not_of(" \t\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// strtod must stop exactly at the end of the trimmed text, so "12 dB" is no number here. It also
// reads "inf" and "nan" and overflows to infinity, which the finite test refuses.
std::optional<double> plainNumber(const std::string& text)
{
    std::string body = trimmed(text);
    if (body.empty())
        return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(body.c_str(), &end);
    if (end != body.c_str() + body.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// `text` without `prefix` and `suffix` where it has them.
std::string withoutFixedTexts(std::string text, const std::pair<std::string, std::string>& fixed, bool& hadOne)
{
    text = trimmed(text);
    hadOne = false;
    // The suffix is then looked for in what the prefix leaves, so the two cannot claim the same
    // characters. Blanks left beside the number are trimmed later by plainNumber().
    if (!fixed.first.empty() && text.rfind(fixed.first, 0) == 0) {
        text = text.substr(fixed.first.size());
        hadOne = true;
    }
    if (!fixed.second.empty() && text.size() >= fixed.second.size()
        && text.compare(text.size() - fixed.second.size(), fixed.second.size(), fixed.second) == 0) {
        text.resize(text.size() - fixed.second.size());
        hadOne = true;
    }
    return text;
}

std::string trimZeros(std::string text)
{
    // Without a point the zeros are part of the number: "100" stays, while "1.50" becomes "1.5"
    // and "2.00" becomes "2".
    if (text.find('.') == std::string::npos)
        return text;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

} // namespace

// Goes through the setters so that constructor arguments get the same checks as later changes.
QXScaledFormatter::QXScaledFormatter(double scale, std::string format, std::string zeroFormat, std::string negativeFormat)
{
    setScale(scale);
    setFormat(std::move(format));
    setZeroFormat(std::move(zeroFormat));
    setNegativeFormat(std::move(negativeFormat));
}

void QXScaledFormatter::setOffset(double offset)
{
    m_offset = std::isfinite(offset) ? offset : 0;
}

void QXScaledFormatter::setScale(double scale)
{
    // A zero or broken scale would make every typed text unreadable.
    m_scale = std::isfinite(scale) && scale != 0 ? scale : 1;
}

bool QXScaledFormatter::isSafeFormat(const std::string& format)
{
    return findConversion(format).has_value();
}

std::string QXScaledFormatter::sanitized(std::string format)
{
    return isSafeFormat(format) ? format : std::string("%g");
}

std::string QXScaledFormatter::stringForDouble(double value) const
{
    if (!std::isfinite(value))
        return {};
    double scaled = (value + m_offset) * m_scale;
    // The sign is judged after offset and scale, so with a negative scale it is positive sums that
    // use the negative format.
    bool negative = scaled < 0 && !m_negativeFormat.empty();
    const std::string& format = negative ? m_negativeFormat : m_format;
    std::string shown = apply(format, negative ? -scaled : scaled);
    // Zero is judged by the text, not the number: under "%.1f" a scaled 0.04 shows as "0.0" and so
    // takes the zero format. Comparing with -0.0 as well catches -0.04, which shows as "-0.0".
    if (!m_zeroFormat.empty() && (shown == apply(format, 0.0) || shown == apply(format, -0.0)))
        return m_zeroFormat;
    return shown;
}

std::optional<double> QXScaledFormatter::doubleForString(const std::string& text) const
{
    if (!m_zeroFormat.empty() && trimmed(text) == trimmed(m_zeroFormat))
        return 0.0;
    bool hadFixed = false;
    auto positive = fixedTexts(m_format);
    if (!m_negativeFormat.empty()) {
        // Only a fixed text the positive format does not share says the value is negative.
        auto negative = fixedTexts(m_negativeFormat);
        std::string body = trimmed(text);
        bool marked = (!negative.first.empty() && negative.first != positive.first && body.rfind(negative.first, 0) == 0)
            || (!negative.second.empty() && negative.second != positive.second && body.size() >= negative.second.size()
                && body.compare(body.size() - negative.second.size(), negative.second.size(), negative.second) == 0);
        // With "%g" and "(%g)" as formats and a scale of 1, "(5)" is marked and gives -5. The
        // magnitude is taken first, so a minus sign typed inside the marks does not turn the value
        // positive. If no number remains, the positive format is tried.
        if (marked)
            if (auto number = plainNumber(withoutFixedTexts(body, negative, hadFixed)))
                return -std::fabs(*number) / m_scale - m_offset;
    }
    // An ordinary minus sign is still read here. Dividing by the scale before taking off the
    // offset undoes stringForDouble() in reverse order.
    std::string body = withoutFixedTexts(text, positive, hadFixed);
    if (auto number = plainNumber(body))
        return *number / m_scale - m_offset;
    return std::nullopt;
}

std::string QXHertzFormatter::stringForDouble(double hertz) const
{
    if (!std::isfinite(hertz))
        return {};
    char text[64];
    double magnitude = std::fabs(hertz);
    // From 999.5 on, "%.0f" would round up to "1000 Hz"; such values go on to show as "1 kHz".
    if (magnitude < 999.5) {
        std::snprintf(text, sizeof text, "%.0f Hz", hertz);
        return text;
    }
    // Two decimals below 9995 and one from there on, which keeps about three digits: 1500 gives
    // "1.50" and then "1.5 kHz", 12345 gives "12.3 kHz".
    std::snprintf(text, sizeof text, magnitude < 9995 ? "%.2f" : "%.1f", hertz / 1000);
    return trimZeros(text) + " kHz";
}

std::optional<double> QXHertzFormatter::doubleForString(const std::string& text) const
{
    std::string body = trimmed(text);
    std::string lower;
    for (char c : body)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    double factor = 1;
    // Longest ending first: taking "hz" off "1.5khz" would leave "1.5k", which plainNumber()
    // refuses. Without an ending the factor stays 1 and the number is read as hertz.
    for (const char* suffix : {"khz", "hz", "k"}) {
        std::string_view ending(suffix);
        if (lower.size() >= ending.size() && lower.compare(lower.size() - ending.size(), ending.size(), ending) == 0) {
            lower.resize(lower.size() - ending.size());
            factor = ending.front() == 'k' ? 1000 : 1;
            break;
        }
    }
    auto number = plainNumber(lower);
    if (!number)
        return std::nullopt;
    return *number * factor;
}
