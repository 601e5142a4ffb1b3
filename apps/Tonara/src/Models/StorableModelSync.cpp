// syncModels: matching, decoding in place, and the order of the records.
#include "StorableModelSync.h"

#include <algorithm>
#include <map>

#include "StorableModelError.h"
#include "UndoBridge.h"

using platform::Result;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Accepts a null record, so a failure can be reported even for a value that is no dictionary.
std::string stringAt(const Dictionary* record, const char* key)
{
    const Value* value = record ? record->find(key) : nullptr;
    return value && value->isString() ? *value->string() : std::string();
}

// Null means no string uuid, which keeps that case apart from an empty one. The pointer refers
// into the record.
const std::string* stringUUID(const Dictionary* record)
{
    const Value* value = record ? record->find("uuid") : nullptr;
    return value && value->isString() ? value->string() : nullptr;
}

} // namespace

// Indexes the models and record positions by uuid, then decodes each record into its match or a
// new model, and last rebuilds the list. `models` itself is not altered until the final
// assignment, so records are matched only against models that were in the list at the start, not
// against ones made during the pass.
SyncReport syncStorableModels(std::vector<std::shared_ptr<StorableModel>>& models, const std::vector<Value>& records,
    const LoadContexts& contexts, std::string_view expectedClass)
{
    SyncReport report;
    const bool loading = contexts.contains(LoadContext::Kind::load);

    std::map<std::string, std::shared_ptr<StorableModel>> byUUID;
    // try_emplace keeps the first model when several share a uuid.
    for (const std::shared_ptr<StorableModel>& model : models)
        byUUID.try_emplace(model->uuid(), model);

    std::map<std::string, size_t> positions;  // The first position of each uuid among the records.
    size_t position = 0;
    for (const Value& record : records) {
        // The counter advances for a repeated uuid too, but not for a record without one: uuids A,
        // B, A, C give A 0, B 1 and C 3. Gaps do no harm, as only the order counts.
        if (const std::string* uuid = stringUUID(record.dictionary()))
            positions.try_emplace(*uuid, position++);
    }

    std::vector<std::shared_ptr<StorableModel>> unmatched = models;
    std::vector<std::shared_ptr<StorableModel>> added;
    const auto fail = [&](const Value& record, platform::Error error, bool existing) {
        const Dictionary* dictionary = record.dictionary();
        report.failures.push_back(
            SyncFailure{stringAt(dictionary, "type"), stringAt(dictionary, "uuid"), record, std::move(error), existing});
    };

    for (const Value& recordValue : records) {
        const Dictionary* record = recordValue.dictionary();
        std::shared_ptr<StorableModel> model;
        // A record without a string uuid skips both ways of matching and goes to makeModel(). A
        // matched model therefore implies a dictionary, which the dereferences of record further
        // down rely on.
        if (const std::string* uuid = stringUUID(record)) {
            if (auto it = byUUID.find(*uuid); it != byUUID.end()) {
                model = it->second;
            } else {
                auto match = std::find_if(models.begin(), models.end(), [&](const auto& candidate) { return candidate->isMatchFor(*record); });
                if (match != models.end())
                    model = *match;
            }
        }

        if (!model) {
            Result<std::shared_ptr<StorableModel>> made = StorableModel::makeModel(recordValue, contexts, expectedClass);
            if (made)
                added.push_back(std::move(*made));
            else
                fail(recordValue, made.error(), false);
            continue;
        }

        // Done before the version check and the decode, so a model whose record is refused still
        // stays in the list. A second record for the same model finds nothing left to erase and is
        // decoded into it as well.
        std::erase(unmatched, model);
        // A missing version counts as 0 here and is accepted, whereas makeModel() refuses such a
        // record.
        if (recordVersion(*record).value_or(0) > model->modelVersion()) {
            fail(recordValue, makeTextError(kUnsupportedModelVersion), true);
            continue;
        }
        // Copied because the new loadPlist is set before decode(), which can then read it; a
        // failed decode puts the copy back.
        Dictionary previousLoadPlist = model->loadPlist();
        if (loading)
            model->setLoadPlist(*record);
        if (Result<void> decoded = model->decode(*record, contexts); !decoded) {
            model->setLoadPlist(std::move(previousLoadPlist));
            fail(recordValue, decoded.error(), true);
            continue;
        }
        // Other contexts, such as undoRedo, leave the bridge's baseline alone.
        if (loading) {
            if (auto* undoable = dynamic_cast<UndoableModel*>(model.get())) {
                if (std::shared_ptr<UndoBridge> bridge = undoable->undoBridge())
                    bridge->resetBaseline();
            }
        }
    }

    std::vector<std::shared_ptr<StorableModel>> result;
    for (const std::shared_ptr<StorableModel>& model : models) {
        if (std::find(unmatched.begin(), unmatched.end(), model) == unmatched.end())
            result.push_back(model);
    }
    result.insert(result.end(), added.begin(), added.end());
    // Looks up the uuid the model has after the decodes, not the one it was indexed by.
    const auto positionOf = [&](const std::shared_ptr<StorableModel>& model) {
        auto it = positions.find(model->uuid());
        return it == positions.end() ? size_t(0) : it->second;
    };
    // Stability keeps models of equal position in list order, matched before new. With models C, A
    // and records A, B, C, the result starts as C, A, B at positions 2, 0, 1 and ends as A, B, C.
    std::stable_sort(result.begin(), result.end(), [&](const auto& a, const auto& b) { return positionOf(a) < positionOf(b); });
    models = std::move(result);
    return report;
}
