// PXGenericAUParameter, PXGenericAUGroup and PXGenericAUItems: the rows of the generic Audio Unit editor as
// models, and the list of them built from a loaded unit.
#pragma once

// One item per writable parameter (a slider with a readout, a pop-up menu or
// a switch), grouped under one group item per group name: the unit's own
// groups, or groups inferred from the words of the names. Every item reads
// and writes its value through the node, so presets, the unit's own editor
// and the generic rows stay one value. Main thread only.
//
//     auto list = PXGenericAUItems::build(*instance, node, measures);
//     list->root;          // ungrouped items first, then the groups in order
//     list->naturalWidth;  // the width the list asks for

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QXFilterMatching.h"
#include "QXFormatter.h"
#include "QXGestures.h"
#include "QXModelTree.h"
#include "platform/AudioToolbox/AudioUnitParameters.h"

class PXAudioUnitNode;
class PXGenericAUGroup;
class PXTypedEntryFace;
class QXModelFilter;
class VLAUInstance;

class PXGenericAUParameter : public QXModelTree, public QXFilterMatching {
public:
    using Value = platform::foundation::Value;

    PXGenericAUParameter();
    std::string className() const override { return "PXGenericAUParameter"; }

    uint32_t paramID = 0;
    float minValue = 0;
    float maxValue = 0;
    float defaultValue = 0;
    std::weak_ptr<PXAudioUnitNode> node;
    std::string paramKey;
    // The row's label: the short name and ":".
    std::string name;
    std::string rowKey;
    std::shared_ptr<QXScaledFormatter> formatter;
    std::shared_ptr<QXScaledFormatter> axFormatter;
    std::vector<std::shared_ptr<QXMenuItem>> menuItems;
    double labelWidth = 0;
    double readoutWidth = 0;
    double blockWidth = 0;
    double indent = 0;
    // Told of every value the item writes, so the row shows it at once.
    std::function<void(PXGenericAUParameter&)> valueChanged;

    const std::string& viewMarkupKey() const { return rowKey; }
    double itemHeight() const { return -1; }
    std::shared_ptr<PXGenericAUGroup> group() const;

    std::optional<double> paramValue() const;
    // Drops any typed entry first: a value set otherwise wins over what was typed.
    void setParamValue(double value);
    bool paramLocked() const;

    const std::shared_ptr<PXTypedEntryFace>& typingFace() const { return m_typingFace; }
    // A different face announces a change, as the readout then shows other text.
    void setTypingFace(std::shared_ptr<PXTypedEntryFace> face);

    std::string axTitle() const;
    std::optional<std::string> readoutText() const;
    std::vector<std::string> readoutStyles() const;
    std::optional<std::string> axValue() const;
    std::optional<std::string> axHelp() const;

    bool matchesFilterText(const std::string& text) const override;

private:
    void registerKeys();

    std::shared_ptr<PXTypedEntryFace> m_typingFace;
};

class PXGenericAUGroup : public QXModelTree {
public:
    // The uid is the node's uid, "/", the name, so a group's expansion survives a new list.
    PXGenericAUGroup(std::string name, const std::string& nodeUID, double itemHeight);
    std::string className() const override { return "PXGenericAUGroup"; }

    const std::string& name() const { return m_name; }
    std::string viewMarkupKey() const { return "GenericAUGroupItem"; }
    double itemHeight() const { return m_itemHeight; }
    std::string title() const { return "<disclosure/> " + m_name; }
    // The name and whether the group shows its items, as a screen reader says it.
    std::string axTitle() const;

private:
    void registerKeys();

    std::string m_name;
    double m_itemHeight;
};

// Text widths as the rows' painters draw them; a missing measure counts 0.
struct PXGenericAUMeasures {
    std::function<double(const std::string&)> labelWidth;
    std::function<double(const std::string&)> readoutWidth;
    // "qxDefaultItemHeight" and "qxContentIndent" of the group item's markup.
    double groupItemHeight = 34;
    double groupIndent = 20;
};

struct PXGenericAUItems {
    // Pop-up menus list at most this many choices: an indexed parameter may
    // span any range, and a menu of millions of items hangs the editor.
    static constexpr size_t kMaxPopupItems = 1000;

    std::shared_ptr<QXModelTree> root;
    // Over the root, into the groups, with the root's scope.
    std::shared_ptr<QXModelFilter> filter;
    std::vector<std::shared_ptr<PXGenericAUParameter>> items;
    bool hasSlider = false;
    bool hasSwitch = false;
    bool hasPopup = false;
    double labelWidth = 40;
    double readoutWidth = 40;
    double contentWidth = 0;
    double groupIndent = 0;
    double blockWidth = 0;
    // The width the list takes: the block and its margins, at least 300.
    double naturalWidth = 300;

    // None until the unit has loaded.
    static std::optional<PXGenericAUItems> build(VLAUInstance& instance, const std::shared_ptr<PXAudioUnitNode>& node,
        const PXGenericAUMeasures& measures);

    // The unit's groups, unless they are one group over every parameter (which groups nothing).
    static std::map<uint32_t, std::string> groupNames(const std::map<uint32_t, std::string>& unitGroups,
        const std::vector<uint32_t>& parameterIDs);
    // The name string when the flags say there is one, else the fixed C name, "parameter" when that is
    // empty or not terminated within its bytes.
    static std::string nameForParamInfo(const AudioUnitParameterInfo& info);
    // `name` without "group " before it, unless nothing would be left.
    static std::string nameInGroup(const std::string& name, const std::optional<std::string>& group);
    // The format of the display (blank flag, the unit's word after a blank but for percent) or spoken formatter.
    static std::string formatForUnit(AudioUnitParameterUnit unit, bool spoken, const std::optional<std::string>& unitName);
    static std::shared_ptr<QXScaledFormatter> formatterForParamInfo(const AudioUnitParameterInfo& info, bool spoken);
    // One choice per whole value from the minimum (truncated) to the maximum, named by the value strings
    // where they reach, at most kMaxPopupItems.
    static std::vector<std::shared_ptr<QXMenuItem>> popupItems(const std::optional<std::vector<std::string>>& strings,
        double minimum, double maximum);
    // Every piece of `filter` begins some word of `text`, regardless of case, diacritics and width.
    static bool textMatchesFilter(const std::string& text, const std::string& filter);
};
