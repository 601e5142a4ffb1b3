// PXGenericAUNameWords and PXGenericAUGroupInference: groups of an Audio Unit's parameters inferred from the words of their names.
#pragma once

// Many units report no parameter groups yet name their parameters in
// families ("Band 1 Gain", "Band 1 Freq", a channel number at the end, a
// "Filter:" or "Amp -" prefix). A name is cut into words; the list is
// grouped recursively by shared leading words or by a shared trailing
// number, giving each grouped parameter a group name and a short name (its
// name within the group). Plain text work; main thread, nothing kept.
//
//     PXGenericAUGroupInference inference(parameters, false);
//     inference.groupNames().at(7);   // "Band 1"
//     inference.shortNames().at(7);   // "Gain"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// One parameter as the generic editor lists it.
struct PXGenericAUParameterName {
    uint32_t paramID = 0;
    std::string name;
};

// Not empty, and every character a decimal digit.
bool PXIsNumber(const std::string& text);

class PXGenericAUNameWords {
public:
    PXGenericAUNameWords(const PXGenericAUParameterName& parameter, bool parenthesizedSection, const std::set<std::string>& dashSections,
        bool camelCase);

    // The part before " - " (at most 24 characters), lower-cased; none without one.
    static std::optional<std::string> dashSectionOfName(const std::string& name);

    const PXGenericAUParameterName& parameter() const { return m_parameter; }
    const std::vector<std::string>& words() const { return m_words; }
    // Words that continue the word before them without a blank.
    const std::set<size_t>& gluedWords() const { return m_glued; }
    const std::optional<std::string>& index() const { return m_index; }
    bool hasColonSection() const { return m_hasColonSection; }
    // The word lower-cased: what decides whether words count as equal.
    std::optional<std::string> keyAtIndex(size_t position) const;

private:
    PXGenericAUParameterName m_parameter;
    std::vector<std::string> m_words;
    std::set<size_t> m_glued;
    std::optional<std::string> m_index;
    bool m_hasColonSection = false;
};

class PXGenericAUGroupInference {
public:
    PXGenericAUGroupInference(const std::vector<PXGenericAUParameterName>& parameters, bool camelCase);

    // By parameter identifier; a parameter in no group has no entry.
    const std::map<uint32_t, std::string>& groupNames() const { return m_groupNames; }
    const std::map<uint32_t, std::string>& shortNames() const { return m_shortNames; }

    // The editor's rule: for 12 parameters or more, the groups of a run
    // without camel case, else with it, when the run gives at least two
    // group names, groups at least half the parameters and at least 2.5
    // parameters per group; its short names are added to `shortNames`.
    static std::optional<std::map<uint32_t, std::string>> acceptedGroupNames(
        const std::vector<PXGenericAUParameterName>& parameters, std::map<uint32_t, std::string>& shortNames);

private:
    using Members = std::vector<const PXGenericAUNameWords*>;

    static std::string textOfName(const PXGenericAUNameWords& words, size_t from, size_t count);
    static std::string shortName(const PXGenericAUNameWords& words, size_t depth, bool indexUsed);
    static std::string groupName(const PXGenericAUNameWords& words, size_t depth, bool indexUsed);
    void groupNames(const Members& members, size_t depth, bool indexUsed, bool root);
    void groupLeftovers(const Members& members, const std::vector<Members>& outside, size_t depth, bool indexUsed);
    void groupLeaf(const Members& members, size_t depth, bool indexUsed);

    std::map<uint32_t, std::string> m_groupNames;
    std::map<uint32_t, std::string> m_shortNames;
};
