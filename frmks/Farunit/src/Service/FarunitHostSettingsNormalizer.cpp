/*
 * Turns decimal texts stored under "mode" into integers in the settings of one unit.
 * normalizedSettings picks the unit and hands its dictionary to a recursive walk over dictionaries
 * and arrays. A data value met on the way is opened as a state chunk: its XML carries JSON in an
 * attribute, and the presets in that JSON carry a further JSON text holding the mode. The layers
 * are parsed from the outside in and written back from the inside out. A layer that cannot be read
 * gives back its input, or nothing, and the layer above then keeps what it had.
 */
#include "FarunitHostSettingsNormalizer.h"

#include "platform/Foundation/JSON.h"
#include "platform/Foundation/Strings.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <vector>

namespace farunit::host {

using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::JSON;
using platform::foundation::Value;
using platform::foundation::isValidUTF8;

namespace {

constexpr uint8_t chunkMagic[4] = {'V', 'C', '2', '!'};
// Four magic bytes, then four length bytes; the XML text starts at offset 8.
constexpr size_t chunkHeaderSize = 8;

// Entities stay unexpanded, no DTD or network is ever fetched, and white space, character data sections and
// empty-element forms are kept, so that a document we write back differs from its input only where we changed it.
constexpr int parseOptions = XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR;

const Dictionary* objectOf(const Value& value)
{
    return value.dictionary();
}

// Gives nothing when the writer fails or its output is not UTF-8: the text ends up in an XML
// attribute, and libxml2 takes its strings as UTF-8.
std::optional<std::string> writeCompact(const Value& object)
{
    auto written = JSON::write(object);
    if (!written)
        return std::nullopt;
    if (!isValidUTF8(*written))
        return std::nullopt;
    return std::move(*written);
}

// These deleters pair each libxml2 object with its own release function, so that the many early
// returns of normalizeStateChunk free everything.
struct FreeDocument {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
struct FreeXPathContext {
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct FreeXPathObject {
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};
struct FreeXMLChars {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

std::optional<std::string> writeDocument(xmlDoc* document, bool hadDeclaration)
{
    xmlBuffer* buffer = xmlBufferCreate();
    if (!buffer)
        return std::nullopt;
    std::optional<std::string> out;
    // A document that came without a declaration goes back without one.
    const int options = hadDeclaration ? 0 : XML_SAVE_NO_DECL;
    if (xmlSaveCtxt* save = xmlSaveToBuffer(buffer, "UTF-8", options)) {
        const long status = xmlSaveDoc(save, document);
        // xmlSaveClose flushes what the save context still holds and frees it. It therefore comes
        // first in the condition, so that it runs even after a failed xmlSaveDoc, and the buffer
        // is read only afterwards.
        if (xmlSaveClose(save) >= 0 && status >= 0)
            out = std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                static_cast<size_t>(xmlBufferLength(buffer)));
    }
    xmlBufferFree(buffer);
    return out;
}

} // namespace

// "+5" gives 5 and "007" gives 7, so the spelling is not preserved. A sign alone, a space or a
// decimal point anywhere gives nothing.
std::optional<int64_t> integerFromText(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    bool negative = false;
    std::string_view digits = text;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    // Parsed with the sign in place, so INT64_MIN converts and one past it does not.
    std::string signedDigits = negative ? "-" + std::string(digits) : std::string(digits);
    int64_t value = 0;
    // from_chars accepts a leading minus but no plus, which is why a plus is left out of the text
    // parsed here.
    auto [end, error] = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    if (error != std::errc() || end != signedDigits.data() + signedDigits.size())
        return std::nullopt;
    return value;
}

namespace {

// Rebuilds a container only where something inside it was replaced; `changed` tells the caller so.
Value walk(const Value& value, bool& changed)
{
    if (const Dictionary* dictionary = value.dictionary()) {
        Dictionary out;
        bool inner = false;
        for (const auto& entry : *dictionary) {
            const std::string* keyText = entry.key.string();
            const std::string* text = entry.value.string();
            std::optional<int64_t> integer;
            // Only a text under exactly this key converts: {"mode": "3"} becomes {"mode": 3}. With
            // "auto" the entry takes the other branch and comes back as it was.
            if (keyText && *keyText == "mode" && text && (integer = integerFromText(*text))) {
                out.set(entry.key, Value(*integer));
                inner = true;
            } else {
                out.set(entry.key, walk(entry.value, inner));
            }
        }
        // The copy is dropped when nothing inside was replaced. `changed` is only ever set, never
        // cleared, so an untouched sibling cannot hide an earlier replacement.
        if (!inner)
            return value;
        changed = true;
        return Value(std::move(out));
    }
    if (const Array* array = value.array()) {
        std::vector<Value> elements;
        elements.reserve(array->size());
        bool inner = false;
        for (const Value& element : *array)
            elements.push_back(walk(element, inner));
        if (!inner)
            return value;
        changed = true;
        return Value(Array(std::move(elements)));
    }
    if (const Data* data = value.data()) {
        Data normalized = normalizeStateChunk(*data);
        // The same byte pointer means nothing was replaced, as normalizeStateChunk returns its own
        // argument in that case. This relies on copies of Data sharing their bytes.
        if (normalized.bytes().data() == data->bytes().data())
            return value;
        changed = true;
        return Value(std::move(normalized));
    }
    return value;
}

} // namespace

Value normalizeValue(const Value& value)
{
    bool changed = false;
    return walk(value, changed);
}

// Finds the XML behind the header, rewrites the "presets" attribute of the matching elements and
// builds a new chunk around the result. Every failure on the way returns the input chunk whole,
// never a partly changed one.
Data normalizeStateChunk(const Data& chunk)
{
    const auto bytes = chunk.bytes();
    if (bytes.size() < chunkHeaderSize + 1 || std::memcmp(bytes.data(), chunkMagic, sizeof chunkMagic) != 0)
        return chunk;
    // The length in the header is not consulted; the end of the text is found by stepping back
    // over zero bytes. A chunk of 20 bytes ending in three zeros has end 17, which leaves 9 bytes
    // of XML.
    size_t end = bytes.size();
    while (end > chunkHeaderSize && bytes[end - 1] == 0)
        --end;
    std::string_view xml(reinterpret_cast<const char*>(bytes.data()) + chunkHeaderSize, end - chunkHeaderSize);
    // xmlReadMemory takes the size as an int, so a longer text must be turned away before the
    // cast.
    if (!isValidUTF8(xml) || xml.size() > static_cast<size_t>(INT32_MAX))
        return chunk;

    // A local static is initialised once even when several threads arrive together, so the parser
    // is set up before the first document is read.
    static const bool parserReady = (xmlInitParser(), true);
    (void)parserReady;
    // Declared before the context and the result, so it is destroyed after them: the nodes found
    // below belong to this document.
    std::unique_ptr<xmlDoc, FreeDocument> document(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8", parseOptions));
    if (!document)
        return chunk;
    std::unique_ptr<xmlXPathContext, FreeXPathContext> context(xmlXPathNewContext(document.get()));
    if (!context)
        return chunk;
    std::unique_ptr<xmlXPathObject, FreeXPathObject> found(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>("//extra[@presets]"), context.get()));
    if (!found || found->type != XPATH_NODESET)
        return chunk;
    std::vector<xmlNode*> elements;
    if (xmlNodeSet* nodes = found->nodesetval) {
        for (int i = 0; i < nodes->nodeNr; ++i) {
            if (nodes->nodeTab[i]->type != XML_ELEMENT_NODE)
                return chunk;
            elements.push_back(nodes->nodeTab[i]);
        }
    }
    bool changed = false;
    const auto* attribute = reinterpret_cast<const xmlChar*>("presets");
    for (xmlNode* element : elements) {
        // xmlGetProp returns a copy that the caller must free.
        std::unique_ptr<xmlChar, FreeXMLChars> old(xmlGetProp(element, attribute));
        if (!old)
            continue;
        const std::string oldText(reinterpret_cast<const char*>(old.get()));
        std::optional<std::string> rewritten = normalizePresetsJSON(oldText);
        // normalizePresetsJSON returns its text even when no mode was converted, so comparing the
        // texts decides whether this element counts as changed.
        if (!rewritten || *rewritten == oldText)
            continue;
        if (!xmlSetProp(element, attribute, reinterpret_cast<const xmlChar*>(rewritten->c_str())))
            return chunk;
        changed = true;
    }
    if (!changed)
        return chunk;
    std::optional<std::string> written = writeDocument(document.get(), xml.starts_with("<?xml"));
    if (!written || written->size() > UINT32_MAX - chunkHeaderSize - 1)
        return chunk;

    // One byte more than header and text; the zero fill makes it the terminator.
    std::vector<uint8_t> out(chunkHeaderSize + written->size() + 1, 0);
    std::memcpy(out.data(), chunkMagic, sizeof chunkMagic);
    std::memcpy(out.data() + chunkHeaderSize, written->data(), written->size());
    // The stored length counts the text alone, without the 8 header bytes and the terminator,
    // lowest byte first. A text of 300 bytes makes a chunk of 309 and is stored as 2C 01 00 00.
    const auto length = static_cast<uint32_t>(out.size() - 9);
    for (int i = 0; i < 4; ++i)
        out[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
    return Data(std::move(out));
}

// Expects an object with a "presets" array and rewrites the JSON text under each preset's
// "calibrationProfile". Other keys of the object and of the presets are copied over.
std::optional<std::string> normalizePresetsJSON(std::string_view text)
{
    auto parsed = JSON::read(text);
    if (!parsed)
        return std::nullopt;
    const Dictionary* top = objectOf(*parsed);
    if (!top)
        return std::nullopt;
    const Value* presets = top->find("presets");
    const Array* list = presets ? presets->array() : nullptr;
    if (!list)
        return std::nullopt;
    Array rebuilt;
    for (const Value& element : *list) {
        // One element that is not an object rejects the whole text, so the attribute stays as it
        // was.
        const Dictionary* preset = objectOf(element);
        if (!preset)
            return std::nullopt;
        Dictionary copy = *preset;
        // A profile that is absent, not a text or without a convertible mode leaves this preset's
        // copy unaltered, and the other presets are still handled.
        if (const Value* profile = preset->find("calibrationProfile"); profile && profile->string()) {
            if (std::optional<std::string> mode = normalizeModeJSON(*profile->string()))
                copy.set(Value("calibrationProfile"), Value(std::move(*mode)));
        }
        rebuilt.append(Value(std::move(copy)));
    }
    Dictionary result = *top;
    result.set(Value("presets"), Value(std::move(rebuilt)));
    return writeCompact(Value(std::move(result)));
}

// Looks at the top level of the object only: {"mode":"2"} becomes {"mode":2}. A mode that is
// already a number gives nothing, and the caller keeps the text it has.
std::optional<std::string> normalizeModeJSON(std::string_view text)
{
    auto parsed = JSON::read(text);
    if (!parsed)
        return std::nullopt;
    const Dictionary* object = objectOf(*parsed);
    if (!object)
        return std::nullopt;
    const Value* mode = object->find("mode");
    const std::string* modeText = mode ? mode->string() : nullptr;
    std::optional<int64_t> integer = modeText ? integerFromText(*modeText) : std::nullopt;
    if (!integer)
        return std::nullopt;
    Dictionary result = *object;
    result.set(Value("mode"), Value(*integer));
    return writeCompact(Value(std::move(result)));
}

// The entry point for whole settings; for any unit other than normalizedUnitUid the dictionary is
// returned without being walked.
Dictionary normalizedSettings(std::string_view unitUid, const Dictionary& settings)
{
    if (unitUid != normalizedUnitUid)
        return settings;
    Value walked = normalizeValue(Value(settings));
    if (const Dictionary* dictionary = walked.dictionary())
        return *dictionary;
    return settings;
}

} // namespace farunit::host
