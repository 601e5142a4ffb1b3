// GraphDescriptionGolden: a graph configuration written as a readable tree whose every value carries its
// type, compared with a file of the expected tree, with the differences listed.
#pragma once

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HDXDevice.h"
#include "KSAudiodClient.h"
#include "RLYMirrorGraph.h"
#include "TNGraphConfigFingerprint.h"
#include "TNGraphIdentifiers.h"
#include "TNModelSource.h"
#include "WLGraphConfig.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/JSON.h"
#include "platform/Foundation/Number.h"

namespace graphgolden {

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Number;
using platform::foundation::NumberType;
using platform::foundation::Value;

// Identifiers carry the run's process and hashes of the sources' own uids: each is written by what it names.
class Names {
public:
    // Register sources, devices and texts before the first call, since an identifier met earlier
    // has already been written as a number and would read differently afterwards. Numbers last as
    // long as the object, so use a fresh one for each description that must match a file.
    Names() = default;

    // The source's graphs and nodes on each device, its shared graph and receiver.
    void addSource(const TNModelSource& source, const std::vector<std::shared_ptr<HDXDevice>>& devices,
        const std::string& label)
    {
        // These go in as whole texts, replaced in the order they were added. A text that contains
        // another registered one must therefore be added first, or its inner part is replaced and
        // the whole no longer matches.
        m_texts.push_back({sharedGraphUIDFor(source), "<shared graph of " + label + ">"});
        m_texts.push_back({sharedReceiverNodeUIDFor(source), "<shared receiver of " + label + ">"});
        for (const auto& device : devices) {
            // Devices without a uid all get "?" in their labels, so two of them can't be told
            // apart in the tree.
            const std::string uid = device->deviceUID().value_or("?");
            m_texts.push_back({graphUIDFor(*device, source), "<graph of " + label + " on " + uid + ">"});
            // These hashes must be composed exactly as the identifiers under test compose theirs:
            // name, uid and device reference are joined and hashed, then hashed again behind "|"
            // or "shared|". If the recipe changes on one side only, the lookup fails and the tree
            // shows a number such as <#1> instead of the label.
            const std::string inner = uidHash(source.name() + source.uid() + device->reference().string());
            m_hashes[uidHash("|" + inner)] = label + "@" + uid;
            m_hashes[uidHash("shared|" + inner)] = label + "@" + uid + "|shared";
        }
    }
    // Their references, and the activity receivers of the network routes and output groups among them.
    void addDevices(const std::vector<std::shared_ptr<HDXDevice>>& devices)
    {
        // The receiver address depends on this process id, so it differs between runs and has to
        // be worked out here rather than kept in the expected file.
        const int32_t daemon = KSAudiodClient::sharedClient()->processID();
        for (const auto& device : devices) {
            const std::string uid = device->deviceUID().value_or("?");
            m_hashes[uidHash(device->reference().string())] = "ref:" + uid;
            m_texts.push_back({RLYMirrorGraph::activityReceiverAddress(*device, daemon),
                "<activity receiver of " + uid + ">"});
        }
    }
    // The label is inserted as given, without added angle brackets. An empty text is accepted and
    // replaces nothing.
    void addText(std::string text, std::string label)
    {
        m_texts.push_back({std::move(text), std::move(label)});
    }

    // Works in four passes: registered texts, the process piece, 32-digit hashes, then UUIDs.
    // Whole texts go first because later passes would alter the pieces they are recognised by.
    // Labels are ordinary text to the passes that follow, so a device uid shaped like a UUID is
    // numbered even inside a label.
    std::string operator()(std::string text) const
    {
        // The search resumes behind the inserted label, so a label that contains the raw text
        // doesn't loop forever. An empty raw text would be found at every position and is
        // therefore skipped.
        const auto replace = [&](const std::string& raw, const std::string& label) {
            for (size_t at = text.find(raw); !raw.empty() && at != std::string::npos;
                 at = text.find(raw, at + label.size()))
                text.replace(at, raw.size(), label);
        };
        for (const auto& [raw, label] : m_texts)
            replace(raw, label);
        replace(graphIdentifierProcessPiece(), "::<pid>::");
        // Only lower-case digits match, and a run of 64 counts as two hashes. A UUID isn't caught
        // here because its dashes keep each run to 12 digits or fewer.
        static const std::regex hash("[0-9a-f]{32}");
        static const std::regex uuid(
            "[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
        text = replaceEach(text, hash, [&](const std::string& found) {
            // A hash that was registered gets its label; an unknown one gets a number, which still
            // shows where the same hash returns.
            auto known = m_hashes.find(found);
            return "<" + (known != m_hashes.end() ? known->second : numbered(found)) + ">";
        });
        return replaceEach(text, uuid, [&](const std::string& found) { return "<" + numbered(found) + ">"; });
    }

private:
    // Builds a new string from the pieces between matches and the labels, so a label is never
    // searched again in the same pass. The pattern must not match empty text.
    template<typename Label>
    static std::string replaceEach(const std::string& text, const std::regex& pattern, Label label)
    {
        std::string result;
        auto last = text.cbegin();
        for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
            // position() counts from the start of the whole text, not from the previous match, so
            // it can be added to cbegin() directly.
            result.append(last, text.cbegin() + it->position());
            result += label(it->str());
            last = text.cbegin() + it->position() + it->length();
        }
        // Adds what follows the last match, or the whole text if nothing matched.
        result.append(last, text.cend());
        return result;
    }
    std::string numbered(const std::string& found) const
    {
        // The first identifier met becomes #1, the next new one #2, and a repeat keeps its number.
        // Hashes and UUIDs share the count, so the order in which a description is walked decides
        // the numbers.
        auto [it, added] = m_numbers.try_emplace(found, "#" + std::to_string(m_numbers.size() + 1));
        return it->second;
    }

    std::vector<std::pair<std::string, std::string>> m_texts;
    std::map<std::string, std::string> m_hashes;
    // Mutable because the const call operator hands out numbers as it meets new identifiers.
    mutable std::map<std::string, std::string> m_numbers;
};

// Writes the type and then the shortest digits that read back to the same value, so that equal
// digits of different types still differ in the tree.
inline std::string numberText(const Number& number)
{
    // The longest result, a Double in shortest form, needs about 24 characters, so the conversion
    // can't run out of room.
    char buffer[64];
    std::to_chars_result written {};
    std::string type;
    if (number.type() == NumberType::Float32 || number.type() == NumberType::Float) {
        type = "Float";
        // Narrowed first, because the shortest text of 0.1f taken as a double would be
        // 0.10000000149011612 instead of 0.1.
        written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(number.doubleValue()));
    } else if (number.isFloatingPoint()) {
        type = "Double";
        written = std::to_chars(buffer, buffer + sizeof buffer, number.doubleValue());
    } else {
        type = number.isUnsigned() ? "UInt" : "Int";
        // The 64-bit signed type is plain "Int"; others add their width, so 4 signed bytes give
        // "Int32" and 8 unsigned bytes "UInt64".
        if (number.type() != NumberType::SInt64)
            type += std::to_string(8 * platform::foundation::byteSizeOfType(number.type()));
        written = number.isUnsigned() ? std::to_chars(buffer, buffer + sizeof buffer, number.uint64Value())
                                      : std::to_chars(buffer, buffer + sizeof buffer, number.int64Value());
    }
    // to_chars writes no terminating zero, so the end comes from the returned pointer.
    return type + " " + std::string(buffer, written.ptr);
}

// Every leaf a text that names its type ("Float 4", "Int 1", "Double 0.1", "Bool true"), identifiers by what
// they name.
inline Value typed(const Value& value, const Names& names)
{
    if (const auto* entries = value.dictionary()) {
        Dictionary out;
        // Keys must be strings, as the pointer is used without a check. They pass through the
        // names too, since a key may itself hold an identifier.
        for (const auto& entry : *entries)
            out.set(Value(names(*entry.key.string())), typed(entry.value, names));
        return Value(out);
    }
    if (const auto* elements = value.array()) {
        Array out;
        for (const auto& element : *elements)
            out.append(typed(element, names));
        return Value(out);
    }
    // Asked before number(), so a boolean that also answers as a number is still written as Bool.
    if (value.isBoolean())
        return Value(std::string(*value.boolValue() ? "Bool true" : "Bool false"));
    if (const auto* number = value.number())
        return Value(numberText(*number));
    if (const auto* text = value.string())
        return Value(names(*text));
    if (value.isNull())
        return Value(std::string("null"));
    // Leaves of any remaining kind share this one text, so a change inside such a value doesn't
    // show as a difference.
    return Value(std::string("<other>"));
}

// The nodes in the builder's order with their configurations (the signature left out: it restates the rest),
// the links as "from -> to", and what the builder refused.
inline Value describe(const WLGraphConfig& config, const Names& names)
{
    // Nodes are walked before links and problems, which gives identifiers first met in a node the
    // lowest numbers. Moving these blocks can renumber the expected files.
    Array nodes;
    for (const WLNodeConfig& node : config.nodes()) {
        Value settings = node.node->config();
        // The node's config has to be a dictionary. It is copied so that an entry can be taken out
        // before the rest is typed.
        Dictionary entries = *settings.dictionary();
        entries.remove(Value(std::string(WLNodeSignatureKey)));
        nodes.append(typed(Value(entries), names));
    }
    Array links;
    for (const WLLinkConfig& link : config.links()) {
        std::string text = names(link.outputNodeUID) + " -> " + names(link.inputNodeUID);
        // Absent mappings add nothing, while a present but empty list gives " [ ]", so the two
        // cases stay distinct.
        if (link.channelMappings) {
            text += " [";
            for (const auto& mapping : *link.channelMappings)
                text += " " + mapping->description();
            text += " ]";
        }
        links.append(Value(text));
    }
    Array problems;
    for (const std::string& problem : config.problems())
        problems.append(Value(names(problem)));
    Dictionary tree;
    // Written as bare digits, such as "2", because it doesn't go through typed().
    tree.set(Value(std::string("channelCount")), Value(std::to_string(config.channelCount())));
    tree.set(Value(std::string("nodes")), Value(nodes));
    tree.set(Value(std::string("links")), Value(links));
    tree.set(Value(std::string("problems")), Value(problems));
    return Value(tree);
}

// Indented JSON with sorted keys; every leaf is a text.
inline void writePretty(std::ostream& out, const Value& value, int depth = 0)
{
    // The opening bracket gets no indent, as the caller has already written the key or the padding
    // before it. Children are indented by two spaces per level and the closing bracket lines up
    // with its parent.
    const std::string pad(2 * (depth + 1), ' '), close(2 * depth, ' ');
    if (const auto* entries = value.dictionary()) {
        // Sorting makes the text independent of the order in which keys were set. The map only
        // points into the value, which outlives it.
        std::map<std::string, const Value*> sorted;
        for (const auto& entry : *entries)
            sorted[*entry.key.string()] = &entry.value;
        if (sorted.empty()) {
            out << "{}";
            return;
        }
        out << "{\n";
        size_t index = 0;
        for (const auto& [key, child] : sorted) {
            // The key goes through the JSON writer for its quotes and escapes.
            out << pad << *platform::foundation::JSON::write(Value(key)) << ": ";
            writePretty(out, *child, depth + 1);
            out << (++index < sorted.size() ? ",\n" : "\n");
        }
        out << close << "}";
    } else if (const auto* elements = value.array()) {
        if (elements->size() == 0) {
            out << "[]";
            return;
        }
        out << "[\n";
        for (size_t i = 0; i < elements->size(); ++i) {
            out << pad;
            writePretty(out, (*elements)[i], depth + 1);
            out << (i + 1 < elements->size() ? ",\n" : "\n");
        }
        out << close << "]";
    } else {
        out << *platform::foundation::JSON::write(value);
    }
}

// Walks both trees together and appends one line per difference, each starting with its path, such
// as /links[0]. Dictionaries are matched by key, so their order doesn't count; arrays are matched
// by index, so one inserted element can make all those behind it differ.
inline void differences(
    const Value& expected, const Value& actual, const std::string& path, std::vector<std::string>& found)
{
    const auto shown = [](const Value& value) {
        std::ostringstream out;
        writePretty(out, value);
        return out.str();
    };
    const auto* wantEntries = expected.dictionary();
    const auto* gotEntries = actual.dictionary();
    if (wantEntries && gotEntries) {
        for (const auto& entry : *wantEntries) {
            const std::string key = *entry.key.string();
            if (const Value* got = gotEntries->find(std::string_view(key)))
                differences(entry.value, *got, path + "/" + key, found);
            else
                found.push_back(path + "/" + key + ": missing, expected " + shown(entry.value));
        }
        // The first loop covers missing and changed keys, so only keys unknown to the expected
        // tree are left to report.
        for (const auto& entry : *gotEntries) {
            if (!wantEntries->find(std::string_view(*entry.key.string())))
                found.push_back(
                    path + "/" + *entry.key.string() + ": not expected, got " + shown(entry.value));
        }
        return;
    }
    const auto* wantElements = expected.array();
    const auto* gotElements = actual.array();
    if (wantElements && gotElements) {
        // With three elements expected and two present, indices 0 and 1 are compared and index 2
        // is reported as missing.
        const size_t common = std::min(wantElements->size(), gotElements->size());
        for (size_t i = 0; i < common; ++i)
            differences((*wantElements)[i], (*gotElements)[i], path + "[" + std::to_string(i) + "]", found);
        for (size_t i = common; i < wantElements->size(); ++i)
            found.push_back(
                path + "[" + std::to_string(i) + "]: missing, expected " + shown((*wantElements)[i]));
        for (size_t i = common; i < gotElements->size(); ++i)
            found.push_back(
                path + "[" + std::to_string(i) + "]: not expected, got " + shown((*gotElements)[i]));
        return;
    }
    // Also reached when the shapes differ, such as a dictionary against an array. The kind is
    // checked besides equality so that values of two kinds that compare equal are still reported.
    if (!(expected == actual) || expected.kind() != actual.kind())
        found.push_back(path + ": expected " + shown(expected) + ", got " + shown(actual));
}

inline const std::filesystem::path kGoldenFolder = TONARA_GRAPHCONTROL_TEST_DATA;

// Compares with the file; TONARA_WRITE_GOLDEN=1 writes the file instead (to be read over before it is kept).
inline void expectGolden(const Value& actual, const std::string& file)
{
    const std::filesystem::path path = kGoldenFolder / file;
    // Only the exact value "1" switches to writing, and then nothing is compared, so the test
    // passes this step whatever the tree holds.
    if (const char* write = std::getenv("TONARA_WRITE_GOLDEN"); write && std::string(write) == "1") {
        std::ofstream out(path);
        writePretty(out, actual);
        out << "\n";
        return;
    }
    std::ifstream in(path);
    // A failed assertion leaves only this function; the calling test runs on.
    ASSERT_TRUE(in) << "no golden file " << path;
    std::stringstream text;
    text << in.rdbuf();
    auto expected = platform::foundation::JSON::read(text.str());
    ASSERT_TRUE(expected) << "golden file " << path << " is no JSON: " << expected.error().message;
    std::vector<std::string> found;
    // The empty starting path makes reported paths begin with "/" and the key.
    differences(*expected, actual, "", found);
    std::ostringstream report;
    for (const std::string& line : found)
        report << "  " << line << "\n";
    // The whole tree goes into the failure message as well, in the same form as the file.
    std::ostringstream whole;
    writePretty(whole, actual);
    EXPECT_TRUE(found.empty()) << "the description differs from " << file << ":\n"
                               << report.str() << "whole description:\n"
                               << whole.str();
}

} // namespace graphgolden
