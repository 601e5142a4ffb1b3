// QXMarkupWrapperCollapsing: which generated containers add nothing but a level of views, and what takes their place.
#include "QXMarkupNode.h"

#include <array>
#include <map>
#include <set>
#include <string>

#include "QXClasses.h"

#include "QXMarkupInfoReading.h"

using platform::foundation::Value;
using platform::runtime::RuntimeClass;
using namespace markup_info;

namespace {

using KeySet = std::set<std::string, std::less<>>;

// Names, not descriptors: several of these classes are declared by the
// subsystems that own them, and a name matches whenever they are.
constexpr std::array<const char*, 2> kPlainContainers {"TNQXContainerView", "QXDrawView"};

// Parents whose child wrappers may be collapsed, besides the plain containers. Matched by
// ancestry, so subclasses count too.
constexpr std::array<const char*, 6> kEligibleContainers {"QXBuilderButtonView", "QXBuilderActionButtonView",
    "QXMarkupAccessibilityHostView", "TNQXDisabledOpacityView", "TNQXSourceMeterView",
    "TNQXSourceEffectDropTargetView"};

// Children that may stand in their wrapper's place, besides plain containers. A child of any other
// class keeps its wrapper.
constexpr std::array<const char*, 14> kAbsorbingChildren {"QXLabelView", "QXBuilderButtonView",
    "QXBuilderActionButtonView", "QXFlexSpacerView", "TNQXDisabledOpacityView", "TNQXVolumeSliderView",
    "TNQXCountingLabelView", "TNQXDeviceNameLabelView", "TNQXSourceHeaderLayoutView", "TNQXExcludedStripeView",
    "TNQXWidthProgressContentView", "TNQXCompactExpandingSlotView", "TNQXPopupMenuHostView",
    "QXMarkupAccessibilityHostView"};

// A wrapper's structure, which never keeps it from collapsing.
const KeySet& structureKeys()
{
    // Allocated once and never freed, so the set is still usable while other statics are destroyed
    // at exit. The other key sets here do the same.
    static const auto& keys = *new const KeySet {"nsClass", "qxFlex", "qxViewName", "qxChildViews"};
    return keys;
}

// A child that may be hidden or shown on its own would lose that once it stood in its wrapper's place.
const KeySet& visibilityKeys()
{
    static const auto& keys = *new const KeySet {"qxShowOnKey", "qxHideOnKey", "qxHidden", "qxHideOnNilValue"};
    return keys;
}

// The wrapper's layout keys that say nothing about its own size.
const KeySet& ignoredWrapperKeys()
{
    static const auto& keys =
        *new const KeySet {"flow", "gap", "hugx", "hugy", "baseline", "align", "anchored", "anchor", "margins"};
    return keys;
}

// What a filling wrapper may hold besides its stretch over both axes.
const KeySet& fillingWrapperKeys()
{
    // Compared with ignoredWrapperKeys(), "stretch" is allowed and "margins" is not: the filling
    // rule does not carry margins over to the child, so they would be lost.
    static const auto& keys =
        *new const KeySet {"flow", "gap", "hugx", "hugy", "baseline", "align", "anchored", "anchor", "stretch"};
    return keys;
}

template<size_t N>
bool derivesFromOneOf(const RuntimeClass& cls, const std::array<const char*, N>& names)
{
    for (const char* name : names) {
        if (cls.isSubclassOfClassNamed(name))
            return true;
    }
    return false;
}

// Compares the exact name, not the ancestry: a subclass of QXDrawView may draw or lay out in its
// own way, so it is not plain.
bool isPlainClass(const std::shared_ptr<RuntimeClass>& cls)
{
    if (!cls)
        return false;
    for (const char* name : kPlainContainers) {
        if (cls->name() == name)
            return true;
    }
    return false;
}

// The non-zero numeric entries of the dictionary's "stretch".
std::map<std::string, double> stretchOf(const MarkupDictionary& flex)
{
    // Leaving zeros out lets two stretches be compared as maps: {"x": 1, "y": 0} and {"x": 1} both
    // become {"x": 1}.
    std::map<std::string, double> stretch;
    if (const MarkupDictionary* entries = infoDictionaryAt(flex, "stretch")) {
        for (const auto& entry : *entries) {
            auto amount = QXMarkupNode::infoNumber(&entry.value);
            if (amount && *amount != 0)
                stretch.emplace(*entry.key.string(), *amount);
        }
    }
    return stretch;
}

bool presentAsNumber(const MarkupDictionary& flex, std::string_view key)
{
    // Tells a key that is false from one that is absent, which isTrue() alone reports alike.
    return bridgedNumber(flex.find(key)).has_value();
}

// What both rules ask of a wrapper: its only child, its layout.
struct Wrapped {
    // Both pointers lead into the wrapper's dictionary, so they hold only while it lives
    // unchanged.
    const MarkupDictionary* child;
    const MarkupDictionary* flex;
    bool carries2;
};

std::optional<Wrapped> commonConditions(const MarkupDictionary& wrapper)
{
    if (!QXMarkupNode::isPlainContainer(wrapper))
        return std::nullopt;
    const auto* children = infoDictionaryList(wrapper.find("qxChildViews"));
    if (!children || children->size() != 1)
        return std::nullopt;
    // A name the author gave is one something looks the view up by.
    const Value* name = wrapper.find("qxViewName");
    if (!name || !name->string() || !name->string()->starts_with("_qxswift_"))
        return std::nullopt;
    const MarkupDictionary* flex = infoDictionaryAt(wrapper, "qxFlex");
    if (!flex)
        return std::nullopt;
    // A value of 2 can be handed on to the child, so it does not stop the collapse;
    // withDenyHitTestCarried() writes it there.
    const bool carries2 = integerValue(wrapper.find("qxDenyHitTest")) == 2;
    // Every key must be known to be harmless. A key that is not a string cannot be judged, so it
    // keeps the wrapper, and the check also guards the dereference after it.
    for (const auto& entry : wrapper) {
        if (!entry.key.isString())
            return std::nullopt;
        const std::string& key = *entry.key.string();
        if (!structureKeys().contains(key) && QXMarkupNode::wrapperKeyBlocks(key, carries2, wrapper))
            return std::nullopt;
    }
    const MarkupDictionary* child = (*children)[0].dictionary();
    auto childClass = infoClass(*child);
    if (!childClass || !(isPlainClass(childClass) || derivesFromOneOf(*childClass, kAbsorbingChildren)))
        return std::nullopt;
    return Wrapped {child, flex, carries2};
}

MarkupDictionary withDenyHitTestCarried(MarkupDictionary child, bool carries2)
{
    // The child is a copy, so the tree passed in is not changed. The carried 2 overrides a value
    // the child had, as the wrapper would have applied to it.
    if (carries2)
        child.set(Value("qxDenyHitTest"), markupInteger(2));
    return child;
}

std::string flowOf(const MarkupDictionary& flex)
{
    // A missing or non-string flow counts as "top", so a container without one matches a container
    // that says "top".
    const Value* flow = flex.find("flow");
    return flow && flow->string() ? *flow->string() : "top";
}

} // namespace

bool QXMarkupNode::isPlainContainer(const MarkupDictionary& info)
{
    return isPlainClass(infoClass(info));
}

bool QXMarkupNode::canCollapseChildWrappers(const MarkupDictionary& info)
{
    auto cls = infoClass(info);
    if (!cls)
        return false;
    // A container that places its children itself may rely on every level of them.
    if (const MarkupDictionary* flex = infoDictionaryAt(info, "qxFlex"); flex && flex->contains("custom"))
        return false;
    // The test for a custom layout comes first, so even a plain container is refused when it has
    // one.
    return isPlainClass(cls) || derivesFromOneOf(*cls, kEligibleContainers);
}

bool QXMarkupNode::wrapperKeyBlocks(std::string_view key, bool carries2, const MarkupDictionary& wrapper)
{
    // Keys block unless listed here, and so does a listed key whose value is no integer. With
    // carries2 false, "qxDenyHitTest" passes at 1; "axIsIgnored" passes at 1, and
    // "qxClipsToBounds" at 0, since a wrapper that does clip would take its clipping with it.
    auto value = integerValue(wrapper.find(key));
    if (!value)
        return true;
    if (key == "qxDenyHitTest")
        return !(carries2 || *value == 1);
    if (key == "axIsIgnored")
        return *value != 1;
    if (key == "qxClipsToBounds")
        return *value != 0;
    return true;
}

std::optional<MarkupDictionary> QXMarkupNode::collapseWrapper(const MarkupDictionary& wrapper)
{
    // An empty result means the wrapper must stay. What follows accepts two shapes: a wrapper that
    // hugs its child on both axes, and one with a fixed size equal to the child's. Anything
    // between them is refused.
    auto wrapped = commonConditions(wrapper);
    if (!wrapped)
        return std::nullopt;
    const MarkupDictionary& child = *wrapped->child;
    for (const auto& key : visibilityKeys()) {
        if (child.contains(std::string_view(key)))
            return std::nullopt;
    }
    const MarkupDictionary& wrapperFlex = *wrapped->flex;
    MarkupDictionary childFlex = markupDictionary(child, "qxFlex");
    const auto wrapperStretch = stretchOf(wrapperFlex);
    const auto childStretch = stretchOf(childFlex);
    // A stretch of nothing but zeros is no stretch at all.
    MarkupDictionary looked = wrapperFlex;
    if (wrapperStretch.empty())
        looked.remove(Value("stretch"));
    // The layout keys that could affect the wrapper's size or position beyond plain placement;
    // which of them are present decides the shape.
    KeySet significant;
    for (const auto& entry : looked) {
        if (!ignoredWrapperKeys().contains(*entry.key.string()))
            significant.insert(*entry.key.string());
    }

    // Cleared only for a hugging wrapper with no other significant key, or with "stretch" alone. A
    // wrapper with hugx and hugy true plus sizex and sizey stays "sized" and is then refused,
    // because the sized shape needs both hugs false.
    bool sized = true;
    if (isTrue(looked.find("hugx")) && presentAsNumber(looked, "hugy") && isTrue(looked.find("hugy"))) {
        if (significant.empty()) {
            // A stretching child would be held by the hugging wrapper, but could grow in the outer
            // container once it stood there itself.
            if (!childStretch.empty())
                return std::nullopt;
            sized = false;
        } else if (significant == KeySet {"stretch"}) {
            // With equal stretches the child asks the outer container for just what the wrapper
            // asked, so the layout is kept.
            if (childStretch != wrapperStretch)
                return std::nullopt;
            sized = false;
        }
    }
    if (sized) {
        if (!significant.contains("sizex") || !significant.contains("sizey"))
            return std::nullopt;
        for (const auto& key : significant) {
            if (key != "sizex" && key != "sizey" && key != "offset")
                return std::nullopt;
        }
        for (const char* hug : {"hugx", "hugy"}) {
            // The wrapper must state both hugs and state them false. The child may leave them out,
            // but one it has must be a false number.
            if (!presentAsNumber(looked, hug) || isTrue(looked.find(hug)))
                return std::nullopt;
            if (childFlex.contains(hug) && (!presentAsNumber(childFlex, hug) || isTrue(childFlex.find(hug))))
                return std::nullopt;
        }
        // Both sides must give the same number, or neither a number. A wrapper of 40 by 20 around
        // a child of 40 by 18 stays, since the space around the child would change.
        for (const char* size : {"sizex", "sizey"}) {
            auto outer = infoNumber(looked.find(size));
            auto inner = infoNumber(childFlex.find(size));
            if (outer.has_value() != inner.has_value() || (outer && *outer != *inner))
                return std::nullopt;
        }
        if (!childStretch.empty())
            return std::nullopt;
    }

    // Growth, like stretch, would act in the outer container instead of inside the wrapper.
    if (const Value* grow = childFlex.find("grow"); grow && infoNumber(grow) && *infoNumber(grow) != 0)
        return std::nullopt;
    // Their presence is enough to refuse, whatever the value: each was meant relative to the
    // wrapper.
    for (const char* key : {"offset", "zIndex", "hidden"}) {
        if (childFlex.contains(key))
            return std::nullopt;
    }
    // One set of margins can move to or stay on the child; two would have to be merged, and one
    // would be lost.
    if (childFlex.contains("margins") && wrapperFlex.contains("margins"))
        return std::nullopt;

    // The child takes the wrapper's place: its placement, not its own.
    for (const char* key : {"align", "anchored", "anchor"})
        childFlex.remove(Value(key));
    // Margins copied here cannot overwrite the child's, as the case where both have them was
    // refused above.
    for (const char* key : {"align", "anchored", "anchor", "margins"}) {
        if (const Value* placement = wrapperFlex.find(key))
            childFlex.set(Value(key), *placement);
    }
    // A hugging wrapper has no offset by this point: an offset counts as significant and would
    // have made it sized.
    if (sized) {
        if (const Value* offset = wrapperFlex.find("offset"))
            childFlex.set(Value("offset"), *offset);
    }
    MarkupDictionary result = withDenyHitTestCarried(child, wrapped->carries2);
    result.set(Value("qxFlex"), Value(std::move(childFlex)));
    return result;
}

std::optional<MarkupDictionary> QXMarkupNode::collapseFillingWrapper(
    const MarkupDictionary& wrapper, const MarkupDictionary& parent)
{
    auto wrapped = commonConditions(wrapper);
    if (!wrapped)
        return std::nullopt;
    const MarkupDictionary& wrapperFlex = *wrapped->flex;
    // Exactly 1 on both axes: {"x": 1, "y": 2} takes a different share of the space, and {"x": 1}
    // fills one axis.
    if (stretchOf(wrapperFlex) != std::map<std::string, double> {{"x", 1}, {"y", 1}})
        return std::nullopt;
    for (const auto& entry : wrapperFlex) {
        if (!fillingWrapperKeys().contains(*entry.key.string()))
            return std::nullopt;
    }
    const MarkupDictionary childFlex = markupDictionary(*wrapped->child, "qxFlex");
    // The flow directs children that are not anchored, so it has to match the parent's for those
    // alone. A child laid out from "top" may not move into a parent with another flow.
    const bool anchored = isTrue(childFlex.find("anchored")) || childFlex.contains("anchor");
    if (!anchored && flowOf(wrapperFlex) != flowOf(markupDictionary(parent, "qxFlex")))
        return std::nullopt;
    // Unlike collapseWrapper(), the child keeps its own "qxFlex", placement included, as the
    // parent offers the space the wrapper filled.
    return withDenyHitTestCarried(*wrapped->child, wrapped->carries2);
}
