// LV2World: loading LV2 bundles through lilv and describing each plug-in as a component.
#include "platform/AudioToolbox/LV2World.h"

#include "platform/AudioToolbox/AudioUnitParameters.h"
#include "platform/AudioToolbox/LV2Codes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

namespace platform::audiotoolbox {

namespace {

constexpr const char* kIsSideChain = LV2_CORE_PREFIX "isSideChain";
constexpr const char* kRdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr const char* kDoapName = "http://usefulinc.com/ns/doap#name";
// Scale points are offered as value strings only for ranges of at most this many integers.
constexpr float kMaxValueStrings = 1024;
// Ranges given in multiples of the sample rate are shown at the rate instances start with.
constexpr float kListingSampleRate = 44100;

// Owns a node lilv hands out, freeing it at the end of the scope.
struct Node {
    LilvNode* node = nullptr;
    explicit Node(LilvNode* n) : node(n) { }
    ~Node() { lilv_node_free(node); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    explicit operator bool() const { return node != nullptr; }
};

// Copies the string out, so the result outlives the node it came from. A null node gives an empty
// string, which lets callers pass lookups that may have found nothing.
std::string text(const LilvNode* node)
{
    if (!node)
        return {};
    if (const char* value = lilv_node_as_string(node))
        return value;
    return {};
}

// The URI nodes that lilv queries compare against, built once per listing rather than per port.
// They belong to the world passed in, so they have to be destroyed before it is.
struct Vocabulary {
    explicit Vocabulary(LilvWorld* world)
        : audioPort(lilv_new_uri(world, LV2_CORE__AudioPort))
        , controlPort(lilv_new_uri(world, LV2_CORE__ControlPort))
        , atomPort(lilv_new_uri(world, LV2_ATOM__AtomPort))
        , inputPort(lilv_new_uri(world, LV2_CORE__InputPort))
        , outputPort(lilv_new_uri(world, LV2_CORE__OutputPort))
        , sideChain(lilv_new_uri(world, kIsSideChain))
        , reportsLatency(lilv_new_uri(world, LV2_CORE__reportsLatency))
        , designation(lilv_new_uri(world, LV2_CORE__designation))
        , latency(lilv_new_uri(world, LV2_CORE__latency))
        , enabled(lilv_new_uri(world, LV2_CORE__enabled))
        , freeWheeling(lilv_new_uri(world, LV2_CORE__freeWheeling))
        , toggled(lilv_new_uri(world, LV2_CORE__toggled))
        , enumeration(lilv_new_uri(world, LV2_CORE__enumeration))
        , integer(lilv_new_uri(world, LV2_CORE__integer))
        , sampleRate(lilv_new_uri(world, LV2_CORE__sampleRate))
        , logarithmic(lilv_new_uri(world, LV2_PORT_PROPS__logarithmic))
        , unit(lilv_new_uri(world, LV2_UNITS__unit))
        , unitSymbol(lilv_new_uri(world, LV2_UNITS__symbol))
        , group(lilv_new_uri(world, LV2_PORT_GROUPS__group))
        , preset(lilv_new_uri(world, LV2_PRESETS__Preset))
        , label(lilv_new_uri(world, kRdfsLabel))
        , doapName(lilv_new_uri(world, kDoapName))
        , minorVersion(lilv_new_uri(world, LV2_CORE__minorVersion))
        , microVersion(lilv_new_uri(world, LV2_CORE__microVersion))
    {
    }
    Node audioPort, controlPort, atomPort, inputPort, outputPort, sideChain, reportsLatency, designation, latency,
        enabled, freeWheeling, toggled, enumeration, integer, sampleRate, logarithmic, unit, unitSymbol, group,
        preset, label, doapName, minorVersion, microVersion;
};

// The unit code of an LV2 unit, or nothing for a unit of its own (custom).
std::optional<UInt32> unitCode(std::string_view uri)
{
    // The keys are views of string literals, which live as long as the process, so the static map
    // never dangles.
    static const std::map<std::string_view, UInt32> kUnits = {
        {LV2_UNITS__db, kAudioUnitParameterUnit_Decibels},
        {LV2_UNITS__hz, kAudioUnitParameterUnit_Hertz},
        {LV2_UNITS__ms, kAudioUnitParameterUnit_Milliseconds},
        {LV2_UNITS__s, kAudioUnitParameterUnit_Seconds},
        {LV2_UNITS__pc, kAudioUnitParameterUnit_Percent},
        {LV2_UNITS__semitone12TET, kAudioUnitParameterUnit_RelativeSemiTones},
        {LV2_UNITS__cent, kAudioUnitParameterUnit_Cents},
        {LV2_UNITS__bpm, kAudioUnitParameterUnit_BPM},
        {LV2_UNITS__beat, kAudioUnitParameterUnit_Beats},
        {LV2_UNITS__oct, kAudioUnitParameterUnit_Octaves},
        {LV2_UNITS__degree, kAudioUnitParameterUnit_Degrees},
        {LV2_UNITS__frame, kAudioUnitParameterUnit_SampleFrames},
        {LV2_UNITS__midiNote, kAudioUnitParameterUnit_MIDINoteNumber},
    };
    auto found = kUnits.find(uri);
    if (found == kUnits.end())
        return std::nullopt;
    return found->second;
}

float floatOf(const LilvNode* node, float fallback)
{
    // Text or URI values fall back as well as missing ones. Integers are accepted because a
    // description may write a bound as 1 rather than 1.0.
    if (!node || !(lilv_node_is_float(node) || lilv_node_is_int(node)))
        return fallback;
    return lilv_node_as_float(node);
}

std::string firstValue(LilvWorld* world, const LilvNode* subject, const LilvNode* predicate)
{
    // The null object is the part of the triple being asked for. lilv returns a new node, which
    // Node frees once text() has copied it; no match gives an empty string.
    Node value(lilv_world_get(world, subject, predicate, nullptr));
    return text(value.node);
}

// Turns one control port into a parameter. The groups list belongs to the caller and is carried
// from port to port of one plug-in, so that ports of the same group get the same clump ID.
ParameterDescription describeControl(LilvWorld* world, const LilvPlugin* plugin, const LilvPort* port, uint32_t index,
    bool output, const Vocabulary& v, std::vector<std::string>& groups)
{
    ParameterDescription parameter;
    // The identifier is the port's index among all ports, not among the controls: with audio ports
    // at 0 and 1, a control at port 2 gets identifier 2.
    parameter.identifier = index;
    {
        Node name(lilv_port_get_name(plugin, port));
        parameter.name = text(name.node);
    }
    LilvNode* defaultNode = nullptr;
    LilvNode* minimumNode = nullptr;
    LilvNode* maximumNode = nullptr;
    // lilv allocates up to three nodes here and leaves null for a value the port does not state.
    // All three are freed below, after their numbers are read.
    lilv_port_get_range(plugin, port, &defaultNode, &minimumNode, &maximumNode);
    parameter.minimum = floatOf(minimumNode, 0);
    parameter.maximum = floatOf(maximumNode, 1);
    // Without a stated default the parameter starts at its minimum, so a range of 20 to 200 gives
    // 20. The minimum must therefore be read first, and both are still unscaled here.
    parameter.defaultValue = floatOf(defaultNode, parameter.minimum);
    lilv_node_free(defaultNode);
    lilv_node_free(minimumNode);
    lilv_node_free(maximumNode);
    // The stated numbers are fractions of the sample rate: 0 to 0.5 becomes 0 to 22050. All three
    // values are scaled together so the default keeps its place in the range.
    if (lilv_port_has_property(plugin, port, v.sampleRate.node)) {
        parameter.minimum *= kListingSampleRate;
        parameter.maximum *= kListingSampleRate;
        parameter.defaultValue *= kListingSampleRate;
    }

    parameter.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_HasCFNameString;
    // Control outputs are values the plug-in computes, so hosts may read but not set them.
    if (!output)
        parameter.flags |= kAudioUnitParameterFlag_IsWritable;
    if (lilv_port_has_property(plugin, port, v.logarithmic.node))
        parameter.flags |= kAudioUnitParameterFlag_DisplayLogarithmic;

    bool toggled = lilv_port_has_property(plugin, port, v.toggled.node);
    bool enumeration = lilv_port_has_property(plugin, port, v.enumeration.node);
    bool integer = lilv_port_has_property(plugin, port, v.integer.node);
    // The order decides: toggled wins over enumeration, and both win over a stated unit, which is
    // then not even looked up.
    if (toggled) {
        parameter.unit = kAudioUnitParameterUnit_Boolean;
    } else if (enumeration) {
        parameter.unit = kAudioUnitParameterUnit_Indexed;
    } else if (LilvNodes* units = lilv_port_get_value(plugin, port, v.unit.node)) {
        if (lilv_nodes_size(units)) {
            const LilvNode* unit = lilv_nodes_get_first(units);
            std::string uri = text(unit);
            if (auto code = unitCode(uri)) {
                parameter.unit = *code;
            } else {
                parameter.unit = kAudioUnitParameterUnit_CustomUnit;
                // A unit described as a resource is named by its symbol; one given as plain text
                // is its own name.
                parameter.unitName = lilv_node_is_uri(unit) ? firstValue(world, unit, v.unitSymbol.node) : uri;
                // Falls back to the last part of the URI, so one ending in "units#foo" gives
                // "foo". With no '#' or '/' find_last_of returns npos, and npos + 1 wraps to 0,
                // which keeps the whole string.
                if (parameter.unitName.empty())
                    parameter.unitName = uri.substr(uri.find_last_of("#/") + 1);
            }
        }
        lilv_nodes_free(units);
    }

    // Value strings only where the range is a short run of whole numbers.
    bool whole = toggled || enumeration || integer;
    float span = parameter.maximum - parameter.minimum;
    // The finite and non-negative checks keep infinite, NaN and reversed ranges out of the loop
    // and the conversions to long below.
    if (whole && std::isfinite(span) && span >= 0 && span <= kMaxValueStrings) {
        std::map<long, std::string> labels;
        if (LilvScalePoints* points = lilv_port_get_scale_points(plugin, port)) {
            LILV_FOREACH (scale_points, i, points) {
                const LilvScalePoint* point = lilv_scale_points_get(points, i);
                float value = floatOf(lilv_scale_point_get_value(point), NAN);
                // Points between whole numbers have no slot in the list and are dropped, as are
                // those whose value is not a number, for which floatOf gives NAN. Two points on
                // one value leave the later label.
                if (std::isfinite(value) && value == std::round(value))
                    labels[long(value)] = text(lilv_scale_point_get_label(point));
            }
            lilv_scale_points_free(points);
        }
        // An enumeration gets strings even with no labels, since its values are choices; toggled
        // and integer ports without labels stay plain numbers.
        if (!labels.empty() || enumeration) {
            long first = long(std::ceil(parameter.minimum));
            long last = long(std::floor(parameter.maximum));
            // The list is positional: entry i stands for first + i, so gaps must be filled. A
            // range of 0 to 3 with labels "Off" at 0 and "High" at 2 gives Off, 1, High, 3.
            for (long value = first; value <= last; ++value) {
                auto found = labels.find(value);
                parameter.valueStrings.push_back(found != labels.end() ? found->second : std::to_string(value));
            }
            // The list can still be empty here: an enumeration from 0.2 to 0.8 has first 1 and
            // last 0.
            if (!parameter.valueStrings.empty())
                parameter.flags |= kAudioUnitParameterFlag_ValuesHaveStrings;
        }
    }

    if (LilvNodes* group = lilv_port_get_value(plugin, port, v.group.node)) {
        if (lilv_nodes_size(group)) {
            const LilvNode* node = lilv_nodes_get_first(group);
            std::string uri = text(node);
            // Clump IDs are positions in order of first appearance, plus one: ports in groups A,
            // B, A get 1, 2, 1. The list is searched by URI, so two groups with the same label
            // stay apart.
            auto found = std::find(groups.begin(), groups.end(), uri);
            if (found == groups.end())
                found = groups.insert(groups.end(), uri);
            parameter.clumpID = UInt32(found - groups.begin()) + 1;
            parameter.clumpName = firstValue(world, node, v.label.node);
            parameter.flags |= kAudioUnitParameterFlag_HasClump;
        }
        lilv_nodes_free(group);
    }
    return parameter;
}

// A port may carry several designations; one match is enough. The returned collection is the
// caller's to free, while the nodes inside it are only borrowed.
bool isDesignated(const LilvPlugin* plugin, const LilvPort* port, const Vocabulary& v, const LilvNode* designation)
{
    LilvNodes* values = lilv_port_get_value(plugin, port, v.designation.node);
    bool designated = false;
    LILV_FOREACH (nodes, i, values)
        designated = designated || lilv_node_equals(lilv_nodes_get(values, i), designation);
    lilv_nodes_free(values);
    return designated;
}

} // namespace

std::shared_ptr<LV2World> LV2World::load(const std::optional<std::string>& path)
{
    // make_shared needs a constructor it can call, hence the public one that takes a PassKey. No
    // lock is taken in this function because no other thread can have the world yet.
    auto world = std::make_shared<LV2World>(PassKey());
    world->m_world = lilv_world_new();
    // The search path has to be set before lilv_world_load_all, which is what scans it.
    if (path) {
        Node value(lilv_new_string(world->m_world, path->c_str()));
        lilv_world_set_option(world->m_world, LILV_OPTION_LV2_PATH, value.node);
    }
    lilv_world_load_all(world->m_world);
    return world;
}

LV2World::~LV2World()
{
    // Frees everything the world handed out by reference too, so LilvPlugin pointers from plugin()
    // must not be used after this.
    lilv_world_free(m_world);
}

bool LV2World::isSupportedFeature(std::string_view uri)
{
    // records() skips a plug-in that requires anything not in this set, so adding a URI here makes
    // such plug-ins appear in the listing. URIs must match in full.
    static const std::set<std::string_view> kSupported = {
        LV2_URID__map,
        LV2_URID__unmap,
        LV2_OPTIONS__options,
        LV2_BUF_SIZE__boundedBlockLength,
        LV2_LOG__log,
        LV2_CORE_PREFIX "hardRTCapable",
        LV2_CORE_PREFIX "isLive",
        LV2_CORE_PREFIX "inPlaceBroken",
    };
    return kSupported.contains(uri);
}

uint32_t LV2World::map(const char* uri)
{
    // A mutex separate from the one behind lock(), so a URI can be mapped while the world is held;
    // std::mutex is not recursive, and sharing one would deadlock.
    std::lock_guard lock(m_mapMutex);
    // URIs are never removed, so a URID keeps its meaning for the life of the world. The first URI
    // gets 1, the second 2, and a repeated one gets its earlier number, since LV2 keeps 0 for no
    // URID.
    for (size_t i = 0; i < m_uris.size(); ++i) {
        if (m_uris[i] == uri)
            return uint32_t(i + 1);
    }
    m_uris.emplace_back(uri);
    return uint32_t(m_uris.size());
}

const char* LV2World::unmap(uint32_t urid)
{
    std::lock_guard lock(m_mapMutex);
    if (urid == 0 || urid > m_uris.size())
        return nullptr;
    // The pointer stays valid after the lock is released, because appending to a deque does not
    // move its elements and nothing erases them.
    return m_uris[urid - 1].c_str();
}

const LilvPlugin* LV2World::plugin(const std::string& uri)
{
    // The node serves only the lookup. The plug-in returned belongs to the world and must not be
    // freed.
    Node node(lilv_new_uri(m_world, uri.c_str()));
    return lilv_plugins_get_by_uri(lilv_world_get_all_plugins(m_world), node.node);
}

std::vector<ComponentRecord> LV2World::records(const std::function<bool(const AudioComponentDescription&)>& reserved,
    std::vector<SkippedPlugin>& skipped)
{
    auto held = lock();
    // Declared after the lock, so its nodes are freed before the lock is released.
    Vocabulary v(m_world);
    // Sorting comes first because code assignment depends on order: an earlier plug-in keeps a
    // code that a later one would also derive. Walking by URI makes the outcome the same for the
    // same set of plug-ins.
    std::map<std::string, const LilvPlugin*> byURI;
    const LilvPlugins* plugins = lilv_world_get_all_plugins(m_world);
    LILV_FOREACH (plugins, i, plugins) {
        const LilvPlugin* plugin = lilv_plugins_get(plugins, i);
        byURI.emplace(text(lilv_plugin_get_uri(plugin)), plugin);
    }

    std::vector<ComponentRecord> records;
    std::set<std::tuple<OSType, OSType, OSType>> taken;
    for (const auto& [uri, plugin] : byURI) {
        if (!lilv_plugin_verify(plugin)) {
            skipped.push_back({uri, "its description does not verify"});
            continue;
        }
        // Holds the last unsupported feature found, so the reason names one even when several are
        // missing. Optional features are not looked at and never cause a skip.
        std::string unsupported;
        if (LilvNodes* required = lilv_plugin_get_required_features(plugin)) {
            LILV_FOREACH (nodes, f, required) {
                std::string feature = text(lilv_nodes_get(required, f));
                if (!isSupportedFeature(feature))
                    unsupported = feature;
            }
            lilv_nodes_free(required);
        }
        if (!unsupported.empty()) {
            skipped.push_back({uri, "it requires the feature " + unsupported});
            continue;
        }

        // These are reset for each plug-in, so clump IDs start again from 1 in every record.
        uint32_t audioIn = 0, audioOut = 0;
        bool eventIn = false;
        std::vector<ParameterDescription> parameters;
        std::vector<std::string> groups;
        uint32_t ports = lilv_plugin_get_num_ports(plugin);
        for (uint32_t index = 0; index < ports; ++index) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
            bool input = lilv_port_is_a(plugin, port, v.inputPort.node);
            if (lilv_port_is_a(plugin, port, v.audioPort.node)) {
                // Side-chain ports are left out of the channel counts and so out of the type and
                // configuration below: two main inputs plus a side chain still count as 2.
                if (lilv_port_has_property(plugin, port, v.sideChain.node))
                    continue;
                (input ? audioIn : audioOut) += 1;
            } else if (lilv_port_is_a(plugin, port, v.atomPort.node)) {
                eventIn = eventIn || input;
            } else if (lilv_port_is_a(plugin, port, v.controlPort.node)) {
                // These ports carry latency, bypass or free-wheeling state between host and
                // plug-in rather than a setting for the user, so they are not listed as
                // parameters.
                if (lilv_port_has_property(plugin, port, v.reportsLatency.node)
                    || isDesignated(plugin, port, v, v.latency.node) || isDesignated(plugin, port, v, v.enabled.node)
                    || isDesignated(plugin, port, v, v.freeWheeling.node))
                    continue;
                parameters.push_back(describeControl(m_world, plugin, port, index, !input, v, groups));
            }
        }
        if (audioOut == 0) {
            skipped.push_back({uri, "it has no audio output"});
            continue;
        }

        ComponentRecord record;
        record.origin = ComponentOrigin::LV2;
        record.lv2URI = uri;
        // The order of the tests matters. An instrument stays a music device even with audio
        // inputs, and a plug-in with event input but no audio input is a generator, because the
        // event test comes after the input test.
        const LilvPluginClass* pluginClass = lilv_plugin_get_class(plugin);
        if (text(lilv_plugin_class_get_uri(pluginClass)) == LV2_CORE__InstrumentPlugin)
            record.description.componentType = kAudioUnitType_MusicDevice;
        else if (audioIn == 0)
            record.description.componentType = kAudioUnitType_Generator;
        else if (eventIn)
            record.description.componentType = kAudioUnitType_MusicEffect;
        else
            record.description.componentType = kAudioUnitType_Effect;

        OSType type = record.description.componentType;
        std::string authority = lv2::uriAuthority(uri);
        // The manufacturer comes first because the subtype's check needs it. The predicate returns
        // true for a code that may not be used; the subtype is passed as 0 since it is not known
        // yet.
        OSType manufacturer = lv2::derivedCode(authority, [&](OSType code) {
            return reserved({type, 0, code, 0, 0});
        });
        // Uniqueness is of the whole triple, so the same subtype may recur under another type or
        // manufacturer. The triple is recorded below at once, so that the next plug-in sees it.
        OSType subtype = lv2::derivedCode(uri, [&](OSType code) {
            return taken.contains({type, manufacturer, code}) || reserved({type, code, manufacturer, 0, 0});
        });
        taken.insert({type, manufacturer, subtype});
        record.description.componentManufacturer = manufacturer;
        record.description.componentSubType = subtype;

        // The vendor is the first non-empty of three: the author's name, the project's name, then
        // the authority from the URI. Each passes through componentNamePart before the test, so a
        // name it empties also falls through.
        std::string vendor;
        {
            Node author(lilv_plugin_get_author_name(plugin));
            vendor = lv2::componentNamePart(text(author.node));
        }
        if (vendor.empty()) {
            Node project(lilv_plugin_get_project(plugin));
            if (project)
                vendor = lv2::componentNamePart(firstValue(m_world, project.node, v.doapName.node));
        }
        if (vendor.empty())
            vendor = lv2::componentNamePart(authority);
        std::string name;
        {
            Node pluginName(lilv_plugin_get_name(plugin));
            name = lv2::componentNamePart(text(pluginName.node));
        }
        // Audio Unit names have the form "Vendor: Name", which hosts split at the colon. A plug-in
        // without a usable name shows its URI.
        record.name = vendor + ": " + (name.empty() ? uri : name);

        const LilvNode* subject = lilv_plugin_get_uri(plugin);
        Node minor(lilv_world_get(m_world, subject, v.minorVersion.node, nullptr));
        Node micro(lilv_world_get(m_world, subject, v.microVersion.node, nullptr));
        // A version part that is not stated counts as 0.
        record.version = lv2::packedVersion(minor ? lilv_node_as_int(minor.node) : 0,
            micro ? lilv_node_as_int(micro.node) : 0);

        using foundation::Array;
        using foundation::Dictionary;
        using foundation::Value;
        // One fixed layout of main channels, as an input and output pair: a stereo effect gives
        // [2, 2], a generator with two outputs [0, 2].
        record.configurationInfo = Value(Dictionary {
            {"InitialInputs", Value(Array {Value(audioIn)})},
            {"InitialOutputs", Value(Array {Value(audioOut)})},
            {"ChannelConfigurations", Value(Array {Value(Array {Value(audioIn), Value(audioOut)})})},
            {"HasCustomView", Value(false)},
        });
        // lilv returns a newly allocated path, to be released with lilv_free, or null when the URI
        // is not a local file, which leaves bundlePath as it was.
        if (const char* bundle = lilv_file_uri_parse(text(lilv_plugin_get_bundle_uri(plugin)).c_str(), nullptr)) {
            record.bundlePath = bundle;
            lilv_free(const_cast<char*>(bundle));
        }
        record.parameters = std::move(parameters);

        if (LilvNodes* presets = lilv_plugin_get_related(plugin, v.preset.node)) {
            std::vector<std::pair<std::string, std::string>> found;
            LILV_FOREACH (nodes, p, presets) {
                const LilvNode* preset = lilv_nodes_get(presets, p);
                // A preset's label is usually stated in its own file, which loading the bundles
                // does not read. Without this step the label lookup below would come back empty
                // for such presets.
                lilv_world_load_resource(m_world, preset);
                std::string label = firstValue(m_world, preset, v.label.node);
                found.emplace_back(text(preset), label);
            }
            lilv_nodes_free(presets);
            // Pairs sort by preset URI first, so the numbers 0, 1, 2 do not depend on the order
            // lilv lists them in. Adding a preset whose URI sorts earlier shifts the numbers after
            // it.
            std::sort(found.begin(), found.end());
            SInt32 number = 0;
            for (auto& [presetURI, label] : found)
                record.presets.push_back({number++, label.empty() ? presetURI : label, presetURI});
        }
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace platform::audiotoolbox
