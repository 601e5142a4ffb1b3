/*
 * Derives group names and short names for parameters from their plain names alone. Each name is
 * first split into words, with an optional section in front and an optional trailing number kept
 * apart as its index; the constructor then partitions these words recursively, by index or by the
 * word at the current depth, until groupLeaf writes both maps. Conventions such as parenthesised
 * or dashed sections are judged over the whole set of names before one is split.
 * acceptedGroupNames is the gate: it tries the inference without and then with camel case
 * splitting, and gives a result only when enough parameters fall into large enough groups.
 */
#include "PXGenericAUGroupInference.h"

#include <algorithm>
#include <memory>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

using icu::RegexMatcher;
using icu::RegexPattern;
using icu::UnicodeString;

namespace {

UnicodeString unicode(const std::string& text)
{
    return UnicodeString::fromUTF8(text);
}

std::string utf8(const UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string lowerCased(const std::string& text)
{
    UnicodeString string = unicode(text);
    // The root locale keeps keys independent of the user's language; under Turkish rules, "I"
    // would become a dotless i and no longer equal "i".
    string.toLower(icu::Locale::getRoot());
    return utf8(string);
}

// Space characters and the tab, not line breaks.
bool isWhitespace(UChar32 c)
{
    return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

// Steps by whole code points from both ends, so a character made of two UTF-16 units is never cut.
// A text of blanks only gives an empty string.
std::string trimmed(const std::string& text)
{
    const UnicodeString string = unicode(text);
    int32_t start = 0;
    int32_t end = string.length();
    while (start < end && isWhitespace(string.char32At(start)))
        start = string.moveIndex32(start, 1);
    while (end > start) {
        const int32_t before = string.moveIndex32(end, -1);
        if (!isWhitespace(string.char32At(before)))
            break;
        end = before;
    }
    return utf8(string.tempSubStringBetween(start, end));
}

// Compiled once; a pattern serves any number of matchers.
const RegexPattern& compiled(const char16_t* source)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError error;
    // Never freed: the accessors below keep a reference in a function static for the life of the
    // process.
    RegexPattern* pattern = RegexPattern::compile(UnicodeString(source), 0, error, status);
    if (U_FAILURE(status) || pattern == nullptr)
        std::abort();  // Our own patterns: a failure is a broken build.
    return *pattern;
}

// "Cutoff (Filter)" gives "Cutoff" and "Filter". The text in front must not be empty.
const RegexPattern& parenthesizedSectionPattern()
{
    static const RegexPattern& pattern = compiled(u"^(.*\\S)\\s*\\(([^()]+)\\)$");
    return pattern;
}
// Only tests for the form: something that isn't blank, then a parenthesis closing the name.
const RegexPattern& trailingParenthesisPattern()
{
    static const RegexPattern& pattern = compiled(u"\\S\\s*\\([^()]+\\)$");
    return pattern;
}
// "Osc 1: Level" gives "Osc 1" and "Level". A blank must follow the colon, so "1:2" has no
// section, and a section has at most 24 characters.
const RegexPattern& colonSectionPattern()
{
    static const RegexPattern& pattern = compiled(u"^([^:]{1,24}?)\\s*:\\s+(.+)$");
    return pattern;
}
// Blanks are required on both sides, so a hyphenated word isn't a section. The first part is lazy:
// "A - B - C" gives "A" and "B - C".
const RegexPattern& PXDashSectionRegex()
{
    static const RegexPattern& pattern = compiled(u"^(.{1,24}?)\\s+-\\s+(.+)$");
    return pattern;
}
// "2Osc" gives "2" and "Osc"; "2nd" stays whole because a capital must follow the digits.
const RegexPattern& leadingDigitsPattern()
{
    static const RegexPattern& pattern = compiled(u"^(\\d+)([A-Z].*)$");
    return pattern;
}
// The first part must end in a letter, so the second takes all the digits: "Osc12" gives "Osc" and
// "12".
const RegexPattern& trailingDigitsPattern()
{
    static const RegexPattern& pattern = compiled(u"^(.*[A-Za-z])(\\d+)$");
    return pattern;
}
const RegexPattern& camelCaseWordPattern()
{
    static const RegexPattern& pattern = compiled(u"^[A-Za-z]+\\d*$");
    return pattern;
}
// The first alternative leaves the last capital of a run to the word that follows: "LFORate2"
// gives "LFO", "Rate" and "2".
const RegexPattern& camelCasePartsPattern()
{
    static const RegexPattern& pattern = compiled(u"[A-Z]+(?=[A-Z][a-z])|[A-Z]?[a-z]+|[A-Z]+|\\d+");
    return pattern;
}
const RegexPattern& arrowsPattern()
{
    static const RegexPattern& pattern = compiled(u"->|<-|=>|[\\u2190-\\u21FF]");
    return pattern;
}

// The captures of the pattern's first match in `text` (capture 0 the whole match), or none.
std::optional<std::vector<std::string>> firstMatch(const RegexPattern& pattern, const std::string& text)
{
    // The matcher refers to this string and doesn't copy it, so it must be a named local that
    // outlives the matcher.
    const UnicodeString input = unicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<RegexMatcher> matcher(pattern.matcher(input, status));
    // An error counts as no match, which leaves the name unsplit.
    if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status))
        return std::nullopt;
    std::vector<std::string> groups;
    for (int32_t group = 0; group <= matcher->groupCount(); ++group)
        groups.push_back(utf8(matcher->group(group, status)));
    return groups;
}

std::vector<std::string> allMatches(const RegexPattern& pattern, const std::string& text)
{
    const UnicodeString input = unicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<RegexMatcher> matcher(pattern.matcher(input, status));
    std::vector<std::string> matches;
    while (U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status))
        matches.push_back(utf8(matcher->group(status)));
    return matches;
}

// After a blank unless the text is empty.
void appendIndex(std::string& text, const std::string& index)
{
    if (!text.empty())
        text += ' ';
    text += index;
}

size_t characterCount(const std::string& text)
{
    const UnicodeString string = unicode(text);
    // Code points, not bytes: "é" counts as one.
    return static_cast<size_t>(string.countChar32());
}

} // namespace

// True for decimal digits alone, in any script. Empty text, signs and points give false, so "1.5"
// isn't a number.
bool PXIsNumber(const std::string& text)
{
    if (text.empty())
        return false;
    const UnicodeString string = unicode(text);
    for (int32_t i = 0; i < string.length(); i = string.moveIndex32(i, 1))
        if (!u_isdigit(string.char32At(i)))
            return false;
    return true;
}

std::optional<std::string> PXGenericAUNameWords::dashSectionOfName(const std::string& name)
{
    auto match = firstMatch(PXDashSectionRegex(), trimmed(name));
    if (!match)
        return std::nullopt;
    // Lower-cased so that "Osc - Level" and "OSC - Pan" count towards the same section.
    return lowerCased((*match)[1]);
}

// Splits one name into m_words, m_index and m_glued, the last holding the positions of words that
// had no separator in front. At most one section is taken, tried in the order parenthesis, colon,
// dash, and it becomes the first word wherever it stood. With camel case, "FilterCutoff2" gives
// the words "Filter" and "Cutoff", the second glued, and the index "2".
PXGenericAUNameWords::PXGenericAUNameWords(
    const PXGenericAUParameterName& parameter, bool parenthesizedSection, const std::set<std::string>& dashSections, bool camelCase)
    : m_parameter(parameter)
{
    const std::string name = trimmed(parameter.name);
    std::string section;
    std::string rest = name;
    if (auto match = parenthesizedSection ? firstMatch(parenthesizedSectionPattern(), name) : std::nullopt) {
        section = (*match)[2];
        rest = (*match)[1];
    } else if (auto colon = firstMatch(colonSectionPattern(), name)) {
        section = (*colon)[1];
        rest = (*colon)[2];
        // Remembered so that groupName can put the colon back.
        m_hasColonSection = true;
    } else if (auto dash = firstMatch(PXDashSectionRegex(), name); dash && dashSections.contains(lowerCased((*dash)[1]))) {
        section = (*dash)[1];
        rest = (*dash)[2];
    }
    section = trimmed(section);

    std::vector<std::string> tokens;
    std::string token;
    // The added blank flushes the last token. Going byte by byte is sound in UTF-8, as the
    // separators are ASCII and never occur inside a longer character.
    for (char c : rest + ' ') {
        if (c == ' ' || c == '_' || c == ':' || c == '\t') {
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    for (std::string piece : tokens) {
        const size_t before = m_words.size();
        // Tokens already in lower case have no inner capitals to split at.
        if (camelCase && piece != lowerCased(piece) && firstMatch(camelCaseWordPattern(), piece)) {
            const auto parts = allMatches(camelCasePartsPattern(), piece);
            const bool wordsOnly = std::all_of(parts.begin(), parts.end(), [](const std::string& part) {
                // A lone letter among the parts rejects the whole split: "XMod" would give "X" and
                // "Mod", so it stays one word. A single digit is allowed.
                return characterCount(part) >= 2 || PXIsNumber(part);
            });
            if (parts.size() >= 2 && wordsOnly) {
                m_words.insert(m_words.end(), parts.begin(), parts.end() - 1);
                // The last part goes on through the digit rules below like an ordinary token.
                piece = parts.back();
            }
        }
        if (auto leading = firstMatch(leadingDigitsPattern(), piece)) {
            m_words.push_back((*leading)[1]);
            piece = (*leading)[2];
        }
        if (auto trailing = firstMatch(trailingDigitsPattern(), piece)) {
            m_words.push_back((*trailing)[1]);
            m_words.push_back((*trailing)[2]);
        } else {
            m_words.push_back(piece);
        }
        // The first word of a token follows a separator, hence the start at before + 1; the rest
        // were joined to their predecessor.
        for (size_t glued = before + 1; glued < m_words.size(); ++glued)
            m_glued.insert(glued);
    }
    // A name that is only a number keeps it as its word. The section isn't in m_words yet, so in
    // "Osc: 1" the "1" remains a word and doesn't become the index.
    if (m_words.size() >= 2 && PXIsNumber(m_words.back())) {
        m_index = m_words.back();
        // The index is no longer a word, so its position must leave the glued set too.
        m_glued.erase(m_words.size() - 1);
        m_words.pop_back();
    }
    // The section goes in as one word even if it contains blanks. Everything behind it moves by
    // one, and the glued positions have to follow.
    if (!section.empty()) {
        m_words.insert(m_words.begin(), section);
        std::set<size_t> shifted;
        for (size_t glued : m_glued)
            shifted.insert(glued + 1);
        m_glued = std::move(shifted);
    }
}

std::optional<std::string> PXGenericAUNameWords::keyAtIndex(size_t position) const
{
    if (position >= m_words.size())
        return std::nullopt;
    // Lower-cased, so that names differing only in case share a part; the names shown keep their
    // own spelling.
    return lowerCased(m_words[position]);
}

namespace {

// Members grouped by key in the order of each key's first appearance; members without a key are dropped.
template<typename Key>
std::vector<std::vector<const PXGenericAUNameWords*>> partition(const std::vector<const PXGenericAUNameWords*>& members, Key key)
{
    std::vector<std::pair<std::string, std::vector<const PXGenericAUNameWords*>>> parts;
    for (const auto* member : members) {
        const std::optional<std::string> value = key(*member);
        if (!value)
            continue;
        auto part = std::find_if(parts.begin(), parts.end(), [&](const auto& entry) { return entry.first == *value; });
        if (part == parts.end())
            parts.emplace_back(*value, std::vector<const PXGenericAUNameWords*>{member});
        else
            part->second.push_back(member);
    }
    std::vector<std::vector<const PXGenericAUNameWords*>> result;
    for (auto& entry : parts)
        result.push_back(std::move(entry.second));
    return result;
}

std::vector<std::vector<const PXGenericAUNameWords*>> partitionsOfSeveral(std::vector<std::vector<const PXGenericAUNameWords*>> parts)
{
    std::erase_if(parts, [](const auto& part) { return part.size() < 2; });
    return parts;
}

} // namespace

// Gathers the conventions of the whole set, splits the names accordingly and groups them from
// depth 0. The word objects live only for this call; what remains are the two maps of strings.
PXGenericAUGroupInference::PXGenericAUGroupInference(const std::vector<PXGenericAUParameterName>& parameters, bool camelCase)
{
    size_t parenthesized = 0;
    std::map<std::string, size_t> dashCounts;
    for (const auto& parameter : parameters) {
        if (firstMatch(trailingParenthesisPattern(), parameter.name))
            ++parenthesized;
        if (auto dash = PXGenericAUNameWords::dashSectionOfName(parameter.name))
            ++dashCounts[*dash];
    }
    // At least half the names must end in a parenthesis: 6 of 12 are enough, 5 are not. Otherwise
    // the parenthesised text is treated as ordinary words.
    const bool parenthesizedSection = 2 * parenthesized >= parameters.size();
    std::set<std::string> dashSections;
    for (const auto& [section, count] : dashCounts)
        if (count > 1)
            dashSections.insert(section);

    std::vector<PXGenericAUNameWords> words;
    words.reserve(parameters.size());
    for (const auto& parameter : parameters)
        if (!firstMatch(arrowsPattern(), parameter.name))
            words.emplace_back(parameter, parenthesizedSection, dashSections, camelCase);
    Members members;
    // The pointers are taken once `words` has its final size; adding to it later could move the
    // elements.
    for (const auto& word : words)
        members.push_back(&word);
    groupNames(members, 0, false, true);
}

// Joins up to `count` words from `from`, without a blank before glued ones, so "Osc1 Level" comes
// back as it was written. A range past the end is cut short.
std::string PXGenericAUGroupInference::textOfName(const PXGenericAUNameWords& words, size_t from, size_t count)
{
    std::string text;
    for (size_t position = from; position < from + count && position < words.words().size(); ++position) {
        if (position > from && !words.gluedWords().contains(position))
            text += ' ';
        text += words.words()[position];
    }
    return text;
}

// What is left of a name after its group's words. The index is added unless the group already
// carries it; the result is empty when nothing is left.
std::string PXGenericAUGroupInference::shortName(const PXGenericAUNameWords& words, size_t depth, bool indexUsed)
{
    std::string text = depth < words.words().size() ? textOfName(words, depth, words.words().size() - depth) : std::string();
    if (!indexUsed && words.index())
        appendIndex(text, *words.index());
    return text;
}

// The first `depth` words, plus the index when the members were grouped by it. A bare number gets
// a "#" in front, so index 1 at depth 0 gives "#1".
std::string PXGenericAUGroupInference::groupName(const PXGenericAUNameWords& words, size_t depth, bool indexUsed)
{
    std::string text = textOfName(words, 0, depth);
    // The colon returns only when something follows the section: "Osc" stays as it is, while depth
    // 2 gives "Osc: Env" and index 1 gives "Osc: 1".
    if (words.hasColonSection() && !words.words().empty() && (depth > 1 || (depth == 1 && indexUsed)))
    {
        const size_t afterFirst = std::min(words.words()[0].size(), text.size());
        std::string withColon(text, 0, afterFirst);
        withColon.push_back(':');
        withColon.append(text, afterFirst, std::string::npos);
        text = std::move(withColon);
    }
    if (indexUsed && words.index())
        appendIndex(text, *words.index());
    if (PXIsNumber(text))
        text.insert(0, 1, '#');
    return text;
}

// All members share their first `depth` words. Each round either groups by index, goes one word
// deeper, splits by the next word or ends in a leaf. At the root nothing is shared yet, so names
// that fit no part stay ungrouped there, while further down they go to groupLeftovers.
void PXGenericAUGroupInference::groupNames(const Members& members, size_t depth, bool indexUsed, bool root)
{
    for (;;) {
        Members longer;
        size_t indexed = 0;
        for (const auto* member : members) {
            const size_t count = member->words().size();
            if (count > depth + 1) {
                // One word and an index are left: the member still has something to be told apart
                // by.
                longer.push_back(member);
            } else if (!indexUsed && count == depth + 1 && member->index()) {
                longer.push_back(member);
                ++indexed;
            }
        }
        // Index grouping needs more than half the members to end this way. "Level 1", "Pan 1",
        // "Level 2" and "Pan 2" all do, and become "#1" and "#2", each with "Level" and "Pan".
        if (!indexUsed && 2 * indexed > members.size()) {
            const auto byIndex = partitionsOfSeveral(partition(members, [](const PXGenericAUNameWords& m) { return m.index(); }));
            // Below the root a single index part would only split off some members, so two are
            // needed; at the root one is enough.
            if (byIndex.size() > 1 || (root && !byIndex.empty())) {
                for (const auto& part : byIndex)
                    groupLeaf(part, depth, true);
                if (!root)
                    groupLeftovers(members, byIndex, depth, false);
                return;
            }
        }
        const auto byWord = partition(longer, [depth](const PXGenericAUNameWords& m) { return m.keyAtIndex(depth); });
        const bool allLonger = std::all_of(members.begin(), members.end(), [depth](const auto* m) { return m->words().size() > depth + 1; });
        // Everyone has the same next word and more behind it, so that word joins the shared name:
        // "Osc Env Attack" and "Osc Env Decay" are grouped as "Osc Env", not "Osc".
        if (!root && allLonger && byWord.size() == 1) {
            ++depth;
            continue;
        }
        const auto several = partitionsOfSeveral(byWord);
        // True when the parts are numbered units, as "Osc 1 Level", "Osc 1 Pan", "Osc 2 Level" and
        // "Osc 2 Pan" are at depth 1. The word at `depth` exists, since a part holds only members
        // that had a key there.
        const bool numeric = !several.empty() && std::all_of(several.begin(), several.end(), [depth](const Members& part) {
            return PXIsNumber(part.front()->words()[depth]);
        });
        const bool big = !several.empty() && std::all_of(several.begin(), several.end(), [](const Members& part) { return part.size() >= 3; });
        size_t covered = 0;
        for (const auto& part : several)
            covered += part.size();
        const bool covering = big && covered == members.size();
        // Below the root a split needs at least two parts and a reason: numbered parts, parts of
        // three or more that cover every member, or more than 16 members. Otherwise small groups
        // would break up needlessly.
        if (root || ((numeric || covering || members.size() > 16) && several.size() >= 2)) {
            for (const auto& part : several)
                groupNames(part, depth + 1, indexUsed, false);
            if (!root)
                groupLeftovers(members, several, depth, indexUsed);
        } else {
            groupLeaf(members, depth, indexUsed);
        }
        return;
    }
}

// Members that ended in none of the parts form a leaf under the shared name; a single one stays
// ungrouped, as groupLeaf wants two.
void PXGenericAUGroupInference::groupLeftovers(const Members& members, const std::vector<Members>& outside, size_t depth, bool indexUsed)
{
    Members leftovers;
    for (const auto* member : members) {
        const bool inside = std::any_of(outside.begin(), outside.end(), [member](const Members& part) {
            return std::find(part.begin(), part.end(), member) != part.end();
        });
        if (!inside)
            leftovers.push_back(member);
    }
    groupLeaf(leftovers, depth, indexUsed);
}

void PXGenericAUGroupInference::groupLeaf(const Members& members, size_t depth, bool indexUsed)
{
    // At depth 0 without an index there is no shared word to name the group by.
    if (members.size() < 2 || (depth == 0 && !indexUsed))
        return;
    std::vector<std::string> shorts;
    for (const auto* member : members)
        shorts.push_back(shortName(*member, depth, indexUsed));
    // Short names that are all empty or numbers say nothing on their own, so "Band 1" and "Band 2"
    // stay ungrouped under their full names.
    if (std::none_of(shorts.begin(), shorts.end(), [](const std::string& text) { return !text.empty() && !PXIsNumber(text); }))
        return;
    const std::string group = groupName(*members.front(), depth, indexUsed);
    for (size_t i = 0; i < members.size(); ++i) {
        const auto& parameter = members[i]->parameter();
        m_groupNames[parameter.paramID] = group;
        // A member with nothing beyond the group's name keeps its full name: "Osc 1" in the group
        // "Osc 1", beside "Level" and "Pan".
        m_shortNames[parameter.paramID] = shorts[i].empty() ? parameter.name : shorts[i];
    }
}

// Returns the groups by parameter ID, or none when the names don't group well. `shortNames` is
// written only on success, so a caller's map is untouched by a rejected attempt.
std::optional<std::map<uint32_t, std::string>> PXGenericAUGroupInference::acceptedGroupNames(
    const std::vector<PXGenericAUParameterName>& parameters, std::map<uint32_t, std::string>& shortNames)
{
    if (parameters.size() < 12)
        return std::nullopt;
    // Plain splitting has precedence; camel case is tried only when that result is rejected.
    for (bool camelCase : {false, true}) {
        PXGenericAUGroupInference inference(parameters, camelCase);
        std::set<std::string> distinct;
        for (const auto& [id, name] : inference.groupNames())
            distinct.insert(name);
        const size_t grouped = inference.groupNames().size();
        // Asks for two groups or more, at least half the parameters grouped and 2.5 members per
        // group on average. With 12 parameters, 6 grouped in 2 groups pass (12 >= 12, 12 >= 10),
        // but 6 in 3 groups fail (12 < 15).
        if (distinct.size() >= 2 && 2 * grouped >= parameters.size() && 2 * grouped >= 5 * distinct.size()) {
            for (const auto& [id, name] : inference.shortNames())
                shortNames[id] = name;
            return inference.groupNames();
        }
    }
    return std::nullopt;
}
