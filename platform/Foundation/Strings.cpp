// platform::foundation string functions, over ICU's UTF conversions and case folding.
#include "platform/Foundation/Strings.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace platform::foundation {
namespace {

// The set is fixed and takes no account of the locale. The cast-free comparison also means a byte
// of 0x80 or more never counts as space.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view skipSpace(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    return text.substr(i);
}

// Takes a UTF-16 unit, but compareCodeUnits also passes plain chars here; its char input is pure
// ASCII, so the widening keeps the value. Digits of other scripts do not count.
bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Compares two runs of decimal digits by value: without leading zeros, the
// longer run is larger, and runs of one length compare digit by digit.
template<typename View>
int compareDigitRuns(View a, View b)
{
    // Stops one short of the end, so a run of zeros keeps its last one: "000" becomes "0", not an
    // empty run. With "007" against "12", the trimmed "7" is shorter and therefore smaller.
    auto trim = [](View run) {
        size_t i = 0;
        while (i + 1 < run.size() && run[i] == u'0')
            ++i;
        return run.substr(i);
    };
    a = trim(a);
    b = trim(b);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The saturated integer prefix of `text`, as the platform reads it.
template<typename T>
T integerPrefix(std::string_view text)
{
    // Only one sign is consumed after the white space, so "--5" stops at the second sign and reads
    // as 0, as does text with no digits.
    text = skipSpace(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    T value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        int digit = c - '0';
        if (!negative) {
            // Tested before multiplying, since signed overflow is undefined. For int32_t and digit
            // 8 the bound is (2147483647 - 8) / 10 = 214748363, so "2147483648" saturates at
            // 214748364, while a final 7 still fits.
            if (value > (std::numeric_limits<T>::max() - digit) / 10)
                return std::numeric_limits<T>::max();
            value = static_cast<T>(value * 10 + digit);
        } else {
            // Negative numbers are built downwards because the minimum has no positive
            // counterpart. For int32_t, "-2147483648" reaches -214748364, passes the bound for
            // digit 8 and lands exactly on the minimum.
            if (value < (std::numeric_limits<T>::min() + digit) / 10)
                return std::numeric_limits<T>::min();
            value = static_cast<T>(value * 10 - digit);
        }
    }
    return value;
}

} // namespace

bool isValidUTF8(std::string_view text)
{
    int32_t i = 0;
    auto length = static_cast<int32_t>(text.size());
    // ICU's macros index with int32_t, so longer text is refused before the loop could use the
    // narrowed length.
    if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return false;
    while (i < length) {
        UChar32 c;
        // U8_NEXT advances i past what it read and sets c negative for an ill-formed sequence,
        // which includes overlong forms and encoded surrogates.
        U8_NEXT(text.data(), i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

std::string replacingInvalidUTF8(std::string_view bytes)
{
    if (isValidUTF8(bytes))
        return std::string(bytes);
    std::string out;
    size_t index = 0;
    while (index < bytes.size()) {
        auto byte = static_cast<unsigned char>(bytes[index]);
        // The length the first byte announces; 0 for a byte that starts no sequence.
        size_t length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
        // The announced length is only a candidate: the slice must fit and pass the full check.
        // For C0 80 the first byte announces two, the check fails, and each byte is replaced on
        // its own.
        if (length && index + length <= bytes.size() && isValidUTF8(bytes.substr(index, length))) {
            out.append(bytes.substr(index, length));
            index += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Moves on by one byte only, so a valid character right after a broken lead byte is
            // still found.
            ++index;
        }
    }
    return out;
}

size_t utf16Length(std::string_view utf8)
{
    size_t units = 0;
    int32_t i = 0;
    auto length = static_cast<int32_t>(utf8.size());
    while (i < length) {
        UChar32 c;
        U8_NEXT(utf8.data(), i, length, c);
        // An ill-formed sequence makes c negative and counts as one unit, which matches the single
        // U+FFFD that toUTF16 writes for it.
        units += (c >= 0x10000) ? 2 : 1;
    }
    return units;
}

std::u16string toUTF16(std::string_view utf8)
{
    std::u16string out;
    // Enough for the whole result: no UTF-8 sequence yields more UTF-16 units than it has bytes.
    out.reserve(utf8.size());
    int32_t i = 0;
    auto length = static_cast<int32_t>(utf8.size());
    while (i < length) {
        UChar32 c;
        U8_NEXT(utf8.data(), i, length, c);
        if (c < 0)
            c = 0xFFFD;
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string toUTF8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    int32_t i = 0;
    auto length = static_cast<int32_t>(utf16.size());
    while (i < length) {
        UChar32 c;
        U16_NEXT(utf16.data(), i, length, c);
        // U16_NEXT joins proper pairs, so a surrogate seen here is unpaired. It has no UTF-8 form
        // and becomes U+FFFD.
        if (U_IS_SURROGATE(c))
            c = 0xFFFD;
        uint8_t bytes[4];
        int32_t n = 0;
        [[maybe_unused]] UBool error = false;
        U8_APPEND(bytes, n, 4, c, error);
        out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
    }
    return out;
}

namespace {

// The compare itself, over code units that are UTF-16's: a string's own
// bytes when it is ASCII, its conversion otherwise.
template<typename View>
std::weak_ordering compareCodeUnits(View left, View right, StringCompareOptions options)
{
    bool caseInsensitive = hasOption(options, StringCompareOptions::CaseInsensitive);
    bool numeric = hasOption(options, StringCompareOptions::Numeric);
    size_t i = 0, j = 0;
    while (i < left.size() && j < right.size()) {
        if (numeric && isDigit(left[i]) && isDigit(right[j])) {
            size_t iEnd = i, jEnd = j;
            while (iEnd < left.size() && isDigit(left[iEnd]))
                ++iEnd;
            while (jEnd < right.size() && isDigit(right[jEnd]))
                ++jEnd;
            // Reached only when both sides stand at a digit; a digit against a letter falls
            // through to the plain unit compare.
            int c = compareDigitRuns(left.substr(i, iEnd - i), right.substr(j, jEnd - j));
            if (c != 0)
                return c < 0 ? std::weak_ordering::less : std::weak_ordering::greater;
            // Equal values may have runs of different lengths ("01" and "1"), so each side skips
            // its own. Such texts come out equivalent though not identical.
            i = iEnd;
            j = jEnd;
            continue;
        }
        auto x = static_cast<char16_t>(left[i]), y = static_cast<char16_t>(right[j]);
        // Folding works on single units, so halves of a surrogate pair are left alone and compared
        // as they are.
        if (caseInsensitive && !U16_IS_SURROGATE(x) && !U16_IS_SURROGATE(y)) {
            x = static_cast<char16_t>(u_foldCase(x, U_FOLD_CASE_DEFAULT));
            y = static_cast<char16_t>(u_foldCase(y, U_FOLD_CASE_DEFAULT));
        }
        if (x != y)
            return x < y ? std::weak_ordering::less : std::weak_ordering::greater;
        ++i;
        ++j;
    }
    // What is left is compared, not the total sizes: with Numeric, "a01" and "a1" differ in size
    // but both end with nothing left. Otherwise a prefix sorts first, "ab" before "abc".
    size_t leftRest = left.size() - i, rightRest = right.size() - j;
    if (leftRest == rightRest)
        return std::weak_ordering::equivalent;
    return leftRest < rightRest ? std::weak_ordering::less : std::weak_ordering::greater;
}

bool isASCII(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

// Sorting and ordered containers compare strings all the time, nearly always
// ASCII ones: those skip the two conversions and their allocations.
std::weak_ordering compareStrings(std::string_view a, std::string_view b, StringCompareOptions options)
{
    if (isASCII(a) && isASCII(b))
        return compareCodeUnits(a, b, options);
    // UTF-8 byte order is not enough here: U+FF5E sorts after U+1F600 in UTF-16, whose lead unit
    // is 0xD83D, but before it in bytes.
    const std::u16string left = toUTF16(a), right = toUTF16(b);
    return compareCodeUnits(std::u16string_view(left), std::u16string_view(right), options);
}

bool stringBoolValue(std::string_view text)
{
    text = skipSpace(text);
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Leading zeros decide nothing, so "-0012" is judged by its 1 and is true, "000" runs out and
    // is false, and "0.5" stops at the point and is false.
    while (i < text.size() && text[i] == '0')
        ++i;
    if (i == text.size())
        return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

int32_t stringIntValue(std::string_view text)
{
    return integerPrefix<int32_t>(text);
}

int64_t stringIntegerValue(std::string_view text)
{
    return integerPrefix<int64_t>(text);
}

double stringDoubleValue(std::string_view text)
{
    text = skipSpace(text);
    // std::from_chars accepts a minus sign but no plus sign, so the plus is dropped first.
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars leaves value untouched in this case, so the result is chosen from the text:
    // "-1e999" gives negative infinity and "1e-999" gives 0.
    if (error == std::errc::result_out_of_range) {
        bool negative = !text.empty() && text[0] == '-';
        // Overflow gives infinity; underflow gives zero.
        std::string_view digits = text.substr(negative ? 1 : 0);
        bool tiny = digits.find("e-") != std::string_view::npos || digits.find("E-") != std::string_view::npos;
        if (tiny)
            return negative ? -0.0 : 0.0;
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    // Only text without a leading number fails here. Trailing characters are no error, so "3.5kg"
    // gives 3.5.
    if (error != std::errc())
        return 0;
    (void)end;
    return value;
}

bool containsCaseInsensitive(std::string_view text, std::string_view part)
{
    if (part.empty())
        return false;
    // Folded whole (full folding, so "ß" meets "ss"), then searched code unit by code unit.
    const auto folded = [](std::string_view utf8) {
        const std::u16string units = toUTF16(utf8);
        UErrorCode status = U_ZERO_ERROR;
        // A first call without a buffer only measures, since full folding can lengthen the text.
        // It reports the overflow through status.
        const int32_t length = u_strFoldCase(nullptr, 0, reinterpret_cast<const UChar*>(units.data()), int32_t(units.size()),
            U_FOLD_CASE_DEFAULT, &status);
        std::u16string result(size_t(std::max(length, 0)), u'\0');
        // Must be reset: ICU functions return at once when status already holds a failure, and the
        // measuring call normally leaves one.
        status = U_ZERO_ERROR;
        u_strFoldCase(reinterpret_cast<UChar*>(result.data()), length, reinterpret_cast<const UChar*>(units.data()), int32_t(units.size()),
            U_FOLD_CASE_DEFAULT, &status);
        // The buffer has no room for a terminator, which ICU reports as a warning that U_FAILURE
        // ignores. On a real failure the unfolded units are searched instead.
        return U_FAILURE(status) ? units : result;
    };
    return folded(text).find(folded(part)) != std::u16string::npos;
}

} // namespace platform::foundation
