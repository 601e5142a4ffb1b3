/*
 * Reads a headphone profile, written as text lines or as JSON, into settings that hold only
 * "bands". TNLoadHeadphoneProfile reads a bounded amount of the file and passes it to
 * TNParseHeadphoneProfile, which picks the parser from the first character that is not blank. Both
 * parsers collect an optional preamp and a list of Filter values and finish in settingsOf, which
 * turns the preamp into a band and checks the limits. Parsing is all or nothing: an error never
 * comes with partial settings.
 */
#include "TNHeadphoneProfileFile.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TNHeadphoneEQServices.h"
#include "WLBiquad.h"
#include "WLParametricBand.h"
#include "platform/Foundation/FoundationErrors.h"
#include "platform/Foundation/JSON.h"

using platform::Error;
using platform::Result;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Gain and q keep these defaults when the file leaves them out. Both parsers insist on a
// frequency.
struct Filter {
    int type = 0;
    double frequency = 1000;
    double gain = 0;
    double q = 0.707;
};

Error corrupt(const std::string& why)
{
    return Error{platform::foundation::kCocoaErrorDomain, kHeadphoneProfileFileCorrupt,
        "The file is not a headphone profile: " + why};
}

// Names match exactly and by case, so "pk" is unknown; both parsers refuse the file for an unknown
// type.
std::optional<int> typeNamed(std::string_view name)
{
    if (name == "PK" || name == "PEQ")
        return static_cast<int>(WLBiquadShape::Peak);
    if (name == "LSC" || name == "LS")
        return static_cast<int>(WLBiquadShape::LowShelf);
    if (name == "HSC" || name == "HS")
        return static_cast<int>(WLBiquadShape::HighShelf);
    if (name == "LP" || name == "LPQ")
        return static_cast<int>(WLBiquadShape::LowPass);
    if (name == "HP" || name == "HPQ")
        return static_cast<int>(WLBiquadShape::HighPass);
    return std::nullopt;
}

std::optional<double> numberIn(std::string_view text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    // from_chars ignores the locale and takes neither leading blanks nor a plus sign. All of the
    // text must be used up, so "3.5dB" is refused, and the isfinite test is needed because "inf"
    // and "nan" do parse.
    auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The words are views into the line, valid only as long as the file's contents. Runs of blanks
// yield no empty words, which lets parseText call front() and back() on any of them.
std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> result;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            result.push_back(line.substr(start, i - start));
    }
    return result;
}

Result<Dictionary> settingsOf(std::optional<double> preamp, const std::vector<Filter>& filters)
{
    Array bands;
    // The preamp comes first and takes one of the ten places, so a preamp of -6 with ten filters
    // makes eleven bands and is refused.
    if (preamp && *preamp != 0)
        bands.append(Value(Dictionary{{"type", int64_t(static_cast<int>(WLBiquadShape::LowShelf))},
            {"frequency", WLParametricBand::kMaxFrequency}, {"gain", *preamp}, {"Q", 0.707}}));
    for (const Filter& filter : filters)
        bands.append(Value(Dictionary{{"type", int64_t(filter.type)}, {"frequency", filter.frequency},
            {"gain", filter.gain}, {"Q", filter.q}}));
    if (bands.size() > kMaxHeadphoneEQBands)
        return corrupt("more filters than the equaliser holds");
    // The settings builder applies the same check but drops the whole list without a word.
    // Checking here gives the user an error instead.
    for (const Value& band : bands) {
        if (!WLParametricBand::isAcceptablePlist(band))
            return corrupt("a filter out of range");
    }
    return Dictionary{{"bands", Value(std::move(bands))}};
}

Result<Dictionary> parseText(std::string_view contents)
{
    std::optional<double> preamp;
    std::vector<Filter> filters;
    // Set by a preamp and by a filter that is OFF as well, so a file with only those is accepted,
    // while one of blank lines and comments is not.
    bool any = false;
    size_t lineNumber = 0;
    while (!contents.empty()) {
        const size_t newline = contents.find('\n');
        std::string_view line = contents.substr(0, newline);
        // A last line without a newline empties the view, which ends the loop.
        contents = newline == std::string_view::npos ? std::string_view() : contents.substr(newline + 1);
        ++lineNumber;
        // Without this, a file with CRLF line ends would yield a last word such as "dB\r", which
        // matches nothing.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::vector<std::string_view> w = words(line);
        if (w.empty() || w[0].front() == '#')
            continue;
        const std::string where = "line " + std::to_string(lineNumber);
        if (w[0] == "Preamp:") {
            // The line must be exactly three words, as in "Preamp: -6.5 dB", and may appear once.
            if (w.size() != 3 || w[2] != "dB" || preamp)
                return corrupt(where);
            preamp = numberIn(w[1]);
            if (!preamp)
                return corrupt(where);
            any = true;
            continue;
        }
        // "Filter", "Filter:" and "Filter1:" pass, "Filters" does not. After a bare "Filter", a
        // following word that ends in a colon is skipped as its label, whatever it says.
        if (w[0] != "Filter" && !(w[0].starts_with("Filter") && w[0].back() == ':'))
            return corrupt(where);
        // "Filter 1:" or "Filter:" then ON|OFF, the type and its values.
        size_t i = 1;
        if (w[0] == "Filter" && i < w.size() && w[i].back() == ':')
            ++i;
        if (i + 1 >= w.size() || (w[i] != "ON" && w[i] != "OFF"))
            return corrupt(where);
        const bool on = w[i] == "ON";
        // The type and values are read for an OFF filter too, so a mistake in one still refuses
        // the file.
        std::optional<int> type = typeNamed(w[i + 1]);
        if (!type)
            return corrupt(where);
        Filter filter;
        filter.type = *type;
        bool hasFrequency = false;
        // Steps over name and number, plus a unit if one follows. In "Filter 1: ON PK Fc 100 Hz
        // Gain -3 dB Q 1.41", i starts at 4 for Fc, "Hz" moves it to 5 and the step to 7 for Gain,
        // "dB" leads to 10 for Q, and 12 ends the loop. A repeated name overwrites the earlier
        // value.
        for (i += 2; i < w.size(); i += 2) {
            if (i + 1 >= w.size())
                return corrupt(where);
            std::optional<double> number = numberIn(w[i + 1]);
            if (!number)
                return corrupt(where);
            if (w[i] == "Fc") {
                filter.frequency = *number;
                hasFrequency = true;
                if (i + 2 < w.size() && w[i + 2] == "Hz")
                    ++i;
            } else if (w[i] == "Gain") {
                filter.gain = *number;
                if (i + 2 < w.size() && w[i + 2] == "dB")
                    ++i;
            } else if (w[i] == "Q") {
                filter.q = *number;
            } else {
                return corrupt(where);
            }
        }
        if (!hasFrequency)
            return corrupt(where);
        any = true;
        // Filters that are OFF do not count towards the limit, and the list never grows past ten
        // while reading.
        if (on) {
            if (filters.size() >= kMaxHeadphoneEQBands)
                return corrupt("more filters than the equaliser holds");
            filters.push_back(filter);
        }
    }
    if (!any)
        return corrupt("no filters");
    return settingsOf(preamp, filters);
}

std::optional<double> jsonNumber(const Dictionary& object, const char* key)
{
    // A missing key and a value of the wrong kind both give nullopt, so callers test contains()
    // first where a key is optional.
    const Value* value = object.find(key);
    if (!value || !value->isNumber() || value->isBoolean())
        return std::nullopt;
    std::optional<double> number = value->doubleValue();
    return number && std::isfinite(*number) ? number : std::nullopt;
}

Result<Dictionary> parseJSON(std::string_view contents)
{
    Result<Value> read = platform::foundation::JSON::read(contents);
    if (!read || !read->dictionary())
        return corrupt("not a JSON object");
    const Dictionary& root = *read->dictionary();
    std::optional<double> preamp;
    if (root.contains("preamp")) {
        preamp = jsonNumber(root, "preamp");
        if (!preamp)
            return corrupt("the preamp is not a number");
    }
    const Value* list = root.find("filters");
    if (!list || !list->array())
        return corrupt("no filters");
    // Counts every entry, disabled ones included: eleven filters are refused even if one is
    // switched off.
    if (list->array()->size() > kMaxHeadphoneEQBands)
        return corrupt("more filters than the equaliser holds");
    std::vector<Filter> filters;
    for (const Value& entry : *list->array()) {
        const Dictionary* object = entry.dictionary();
        if (!object)
            return corrupt("a filter is not an object");
        const Value* typeName = object->find("type");
        std::optional<int> type = typeName && typeName->string() ? typeNamed(*typeName->string()) : std::nullopt;
        std::optional<double> frequency = jsonNumber(*object, "frequency");
        if (!type || !frequency)
            return corrupt("a filter without its type or frequency");
        // A flag that is not a boolean is refused first, so the next test can dereference
        // boolValue(). A filter without the flag counts as enabled.
        if (const Value* enabled = object->find("enabled"); enabled && !enabled->isBoolean())
            return corrupt("a filter's enabled flag is not a flag");
        if (const Value* enabled = object->find("enabled"); enabled && !*enabled->boolValue())
            continue;
        Filter filter;
        filter.type = *type;
        filter.frequency = *frequency;
        const std::pair<const char*, double*> fields[] = {{"gain", &filter.gain}, {"q", &filter.q}};
        for (auto [key, field] : fields) {
            // An absent value keeps the default, but one that is present and not a finite number
            // refuses the file.
            if (object->contains(key)) {
                std::optional<double> number = jsonNumber(*object, key);
                if (!number)
                    return corrupt("a filter's " + std::string(key) + " is not a number");
                *field = *number;
            }
        }
        filters.push_back(filter);
    }
    // When every filter is disabled or the list is empty this still succeeds, with empty "bands"
    // unless a preamp adds one.
    return settingsOf(preamp, filters);
}

} // namespace

Result<Dictionary> TNParseHeadphoneProfile(std::string_view contents)
{
    // Checked here and not only while loading, as this function can be called with any contents;
    // it also catches the extra byte that the loader reads.
    if (contents.size() > kMaxHeadphoneProfileFileSize)
        return Error{platform::foundation::kCocoaErrorDomain, kHeadphoneProfileFileTooLarge, "The file is too large for a headphone profile"};
    if (contents.find('\0') != std::string_view::npos)
        return corrupt("binary data");
    // Contents that are empty or all blank go to the text parser, which answers "no filters".
    size_t first = contents.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && contents[first] == '{')
        return parseJSON(contents);
    return parseText(contents);
}

Result<Dictionary> TNLoadHeadphoneProfile(const platform::foundation::URL& url)
{
    if (!url.isFileURL())
        return Error{platform::foundation::kCocoaErrorDomain, kHeadphoneProfileFileUnreadable, "Only files can hold headphone profiles"};
    const std::string path = url.path();
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        // errno is read straight after the failed fopen, before another call can change it.
        const bool missing = errno == ENOENT;
        return Error{platform::foundation::kCocoaErrorDomain, missing ? kHeadphoneProfileFileNotFound : kHeadphoneProfileFileUnreadable,
            missing ? "The file “" + path + "” does not exist" : "The file “" + path + "” cannot be read"};
    }
    // One byte past the bound tells a file that is too large from one that just fits.
    std::string contents(kMaxHeadphoneProfileFileSize + 1, '\0');
    const size_t read = std::fread(contents.data(), 1, contents.size(), file.get());
    // A short read is normal for a file below the bound, so only ferror tells a failure.
    if (std::ferror(file.get()))
        return Error{platform::foundation::kCocoaErrorDomain, kHeadphoneProfileFileUnreadable, "The file “" + path + "” cannot be read"};
    // Cuts off the unused zero bytes of the buffer, which the parser would otherwise refuse as
    // binary data.
    contents.resize(read);
    return TNParseHeadphoneProfile(contents);
}
