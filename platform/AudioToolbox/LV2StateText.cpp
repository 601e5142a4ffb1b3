// LV2StateText: checking a state text with serd before lilv restores it.
#include "platform/AudioToolbox/LV2StateText.h"

#include <serd/serd.h>

#include <lv2/core/lv2.h>
#include <lv2/presets/presets.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform::audiotoolbox {

namespace {

constexpr const char* kRdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

// The prefixes lilv itself offers when it reads a state text, so that both read the same triples.
constexpr std::pair<const char*, const char*> kPrefixes[] = {
    {"atom", "http://lv2plug.in/ns/ext/atom#"},
    {"lv2", LV2_CORE_PREFIX},
    {"pset", LV2_PRESETS_PREFIX},
    {"rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},
    {"rdfs", "http://www.w3.org/2000/01/rdf-schema#"},
    {"state", "http://lv2plug.in/ns/ext/state#"},
    {"xsd", "http://www.w3.org/2001/XMLSchema#"},
};

const uint8_t* bytes(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

struct Reading {
    SerdEnv* env = nullptr;
    bool malformed = false;
    std::vector<std::string> presets;  // Subjects that are presets; "" for one that is no URI.
    std::set<std::pair<std::string, std::string>> appliesTo;
};

// The full URI of a URI or CURIE node; nothing for other nodes. A CURIE
// whose prefix is unknown, or a URI that stays relative, is malformed: lilv's
// reader would drop its statement and lose the nodes it made for it.
std::optional<std::string> expanded(Reading& reading, const SerdNode* node)
{
    if (!node || (node->type != SERD_URI && node->type != SERD_CURIE))
        return std::nullopt;
    SerdNode full = serd_env_expand_node(reading.env, node);
    if (!full.buf || !serd_uri_string_has_scheme(full.buf)) {
        serd_node_free(&full);
        reading.malformed = true;
        return std::nullopt;
    }
    std::string text(reinterpret_cast<const char*>(full.buf), full.n_bytes);
    serd_node_free(&full);
    return text;
}

SerdStatus onBase(void* handle, const SerdNode* uri)
{
    return serd_env_set_base_uri(static_cast<Reading*>(handle)->env, uri);
}

SerdStatus onPrefix(void* handle, const SerdNode* name, const SerdNode* uri)
{
    return serd_env_set_prefix(static_cast<Reading*>(handle)->env, name, uri);
}

SerdStatus onStatement(void* handle, SerdStatementFlags, const SerdNode* graph, const SerdNode* subject,
    const SerdNode* predicate, const SerdNode* object, const SerdNode* datatype, const SerdNode*)
{
    auto& reading = *static_cast<Reading*>(handle);
    for (const SerdNode* node : {graph, subject, predicate, object, datatype})
        (void)expanded(reading, node);
    if (reading.malformed)
        return SERD_FAILURE;
    auto predicateURI = expanded(reading, predicate);
    if (!predicateURI)
        return SERD_SUCCESS;
    if (*predicateURI == kRdfType && expanded(reading, object) == LV2_PRESETS__Preset)
        reading.presets.push_back(expanded(reading, subject).value_or(""));
    if (*predicateURI == LV2_CORE__appliesTo) {
        auto from = expanded(reading, subject);
        auto to = expanded(reading, object);
        if (from && to)
            reading.appliesTo.emplace(*from, *to);
    }
    return SERD_SUCCESS;
}

} // namespace

bool isStateTextOfPlugin(std::string_view text, const std::string& pluginURI)
{
    // serd reads up to a terminating zero: a text with one inside is not what was stored.
    if (text.find('\0') != std::string_view::npos)
        return false;
    std::string terminated(text);
    Reading reading;
    reading.env = serd_env_new(nullptr);
    for (auto [name, uri] : kPrefixes)
        serd_env_set_prefix_from_strings(reading.env, bytes(name), bytes(uri));
    SerdReader* reader = serd_reader_new(SERD_TURTLE, &reading, nullptr, onBase, onPrefix, onStatement, nullptr);
    SerdStatus status = serd_reader_read_string(reader, bytes(terminated.c_str()));
    serd_reader_free(reader);
    serd_env_free(reading.env);
    if (status != SERD_SUCCESS || reading.malformed || reading.presets.empty())
        return false;
    // Whichever preset lilv picks, it must be a resource that applies to this plug-in.
    for (const auto& preset : reading.presets) {
        if (preset.empty() || !reading.appliesTo.contains({preset, pluginURI}))
            return false;
    }
    return true;
}

} // namespace platform::audiotoolbox
