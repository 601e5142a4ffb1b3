// platform::foundation::format: conversion by conversion through snprintf.
#include "platform/Foundation/Format.h"

#include <charconv>
#include <cstdio>

namespace platform::foundation {
namespace {

// One parsed conversion, kept as text so that its pieces can be joined into a new snprintf format.
// The length is not passed on: it only selects how the integer is narrowed.
struct Conversion {
    std::string flags;
    std::string width;      // digits, or "*"
    std::string precision;  // "" when absent, otherwise "." followed by digits or "*"
    std::string length;     // as written: "", "hh", "h", "l", "ll", "q", "z", "t", "j", "L"
    char specifier = 0;
};

// Runs snprintf twice: once to measure, once to write. The values must match the type that `spec`
// names, which is why callers cast them first.
std::string printfInto(const std::string& spec, auto... values)
{
    int needed = std::snprintf(nullptr, 0, spec.c_str(), values...);
    // Covers a failed conversion as well as an empty result, such as "%s" with an empty string.
    if (needed <= 0)
        return {};
    // The extra byte holds the terminating zero that snprintf writes; the resize below drops it.
    std::string out(static_cast<size_t>(needed) + 1, '\0');
    std::snprintf(out.data(), out.size(), spec.c_str(), values...);
    out.resize(static_cast<size_t>(needed));
    return out;
}

// Reads any argument as an integer for a conversion that needs one. Large unsigned values keep
// their bits and turn negative, doubles lose their fraction (3.9 gives 3), and a string gives 0.
int64_t asSigned(const FormatArgument::Storage& value)
{
    if (auto* v = std::get_if<int64_t>(&value))
        return *v;
    if (auto* v = std::get_if<uint64_t>(&value))
        return static_cast<int64_t>(*v);
    if (auto* v = std::get_if<double>(&value))
        return static_cast<int64_t>(*v);
    if (auto* v = std::get_if<const void*>(&value))
        return static_cast<int64_t>(reinterpret_cast<intptr_t>(*v));
    return 0;
}

// Pointers and strings have no numeric reading here and give 0.
double asDouble(const FormatArgument::Storage& value)
{
    if (auto* v = std::get_if<double>(&value))
        return *v;
    if (auto* v = std::get_if<int64_t>(&value))
        return static_cast<double>(*v);
    if (auto* v = std::get_if<uint64_t>(&value))
        return static_cast<double>(*v);
    return 0;
}

std::string asText(const FormatArgument::Storage& value)
{
    if (auto* v = std::get_if<std::string>(&value))
        return *v;
    if (auto* v = std::get_if<int64_t>(&value))
        return std::to_string(*v);
    if (auto* v = std::get_if<uint64_t>(&value))
        return std::to_string(*v);
    if (auto* v = std::get_if<double>(&value))
        return printfInto("%g", *v);
    // The other four alternatives have been ruled out above, so this get cannot throw.
    auto* pointer = std::get<const void*>(value);
    return pointer ? printfInto("%p", pointer) : std::string("(null)");
}

// Narrows an integer to the width its length modifier names, as printf's
// va_arg would read it.
int64_t narrowSigned(int64_t value, const std::string& length)
{
    // 300 with "hh" keeps its low eight bits and becomes 44.
    if (length == "hh")
        return static_cast<signed char>(value);
    if (length == "h")
        return static_cast<short>(value);
    // No modifier means int, so 4294967301 becomes 5. The remaining modifiers keep all 64 bits.
    if (length.empty())
        return static_cast<int>(value);
    return value;
}

// Takes the signed form from asSigned and reinterprets it at the named width: -1 gives 255 with
// "hh", 4294967295 with no modifier, and the full 64-bit maximum with "ll".
uint64_t narrowUnsigned(int64_t value, const std::string& length)
{
    if (length == "hh")
        return static_cast<unsigned char>(value);
    if (length == "h")
        return static_cast<unsigned short>(value);
    if (length.empty())
        return static_cast<unsigned int>(value);
    return static_cast<uint64_t>(value);
}

} // namespace

// Copies plain text and rebuilds each conversion for printfInto. Arguments are used up strictly
// left to right, in printf's order: width star, precision star, then the value. Numbered arguments
// are not supported: "%1$d" stops at the '$' as an unknown conversion and comes out unchanged.
std::string formatArguments(std::string_view format, std::span<const FormatArgument> arguments)
{
    std::string out;
    out.reserve(format.size() + 16);
    size_t next = 0;
    // Returns null once the arguments run out, so a format with too many conversions never reads
    // past the span.
    auto take = [&]() -> const FormatArgument::Storage* {
        return next < arguments.size() ? &arguments[next++].storage() : nullptr;
    };

    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // Remembers where the '%' stood, so that an unfinished or unknown conversion can be copied
        // out exactly.
        size_t start = i++;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            continue;
        }
        Conversion conversion;
        while (i < format.size() && std::string_view("-+ #0'").find(format[i]) != std::string_view::npos)
            conversion.flags += format[i++];
        while (i < format.size() && (format[i] == '*' || (format[i] >= '0' && format[i] <= '9')))
            conversion.width += format[i++];
        if (i < format.size() && format[i] == '.') {
            conversion.precision += format[i++];
            while (i < format.size() && (format[i] == '*' || (format[i] >= '0' && format[i] <= '9')))
                conversion.precision += format[i++];
        }
        while (i < format.size() && std::string_view("hlqztjL").find(format[i]) != std::string_view::npos)
            conversion.length += format[i++];
        // "50%" ends here with only the '%' left to copy.
        if (i >= format.size()) {
            // A conversion cut off by the end of the text is written as it stands.
            out.append(format.substr(start));
            break;
        }
        conversion.specifier = format[i];

        // The star is replaced by digits, so printfInto never needs an extra argument. A width of
        // -5 makes "%-5", which aligns left as printf does; a missing argument counts as 0.
        if (conversion.width == "*") {
            auto* w = take();
            conversion.width = std::to_string(w ? static_cast<int>(asSigned(*w)) : 0);
        }
        if (conversion.precision == ".*") {
            auto* p = take();
            // A char, not ".": g++ 12 at -O3 warns falsely (restrict) on a literal put before a temporary string.
            conversion.precision = '.' + std::to_string(p ? static_cast<int>(asSigned(*p)) : 0);
        }
        // The length is left out because integers are widened to long long after narrowing:
        // "%-5hhd" with 300 runs as "%-5lld" with 44.
        std::string prefix = "%" + conversion.flags + conversion.width + conversion.precision;

        const FormatArgument::Storage* argument = nullptr;
        switch (conversion.specifier) {
        case 'd':
        case 'i':
            if ((argument = take()))
                out += printfInto(prefix + "lld",
                    static_cast<long long>(narrowSigned(asSigned(*argument), conversion.length)));
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            if ((argument = take()))
                out += printfInto(prefix + "ll" + conversion.specifier,
                    static_cast<unsigned long long>(narrowUnsigned(asSigned(*argument), conversion.length)));
            break;
        case 'c':
            // Goes through int, so 65 writes "A".
            if ((argument = take()))
                out += printfInto(prefix + "c", static_cast<int>(asSigned(*argument)));
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if ((argument = take()))
                out += printfInto(prefix + conversion.specifier, asDouble(*argument));
            break;
        // Both take any argument as text, and flags, width and precision still apply: "%.3@" with
        // "hello" writes "hel".
        case 's':
        case '@':
            if ((argument = take())) {
                std::string text = asText(*argument);
                out += printfInto(prefix + "s", text.c_str());
            }
            break;
        case 'p':
            if ((argument = take())) {
                const void* pointer = nullptr;
                // A stored pointer is used directly; a number is shown as the address with that
                // value.
                if (auto* p = std::get_if<const void*>(argument))
                    pointer = *p;
                else
                    pointer = reinterpret_cast<const void*>(static_cast<intptr_t>(asSigned(*argument)));
                out += printfInto(prefix + "p", pointer);
            }
            break;
        default:
            // Not a conversion we know: keep the text, so nothing is silently lost.
            out.append(format.substr(start, i - start + 1));
            break;
        }
    }
    return out;
}

} // namespace platform::foundation
