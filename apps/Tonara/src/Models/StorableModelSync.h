// syncModels: brings a list of models into line with a list of records, in the records' order.
#pragma once

// The contract:
// - Each record is matched to a model of the list: by "uuid" (the first model
//   with it when several share one), else by the first model that
//   isMatchFor() the record. A matched model is decoded from the record in
//   place, unless the record's "version" (0 when missing or no integer) is
//   above the class's: then the model stays as it is. A record no model
//   matches is decoded as a new model.
// - The list becomes the matched models, then the new ones, ordered by the
//   first position of each one's uuid among the records' uuids (a model whose
//   uuid none of them has, one matched by isMatchFor(), counts as position 0).
//   Models no record matched leave the list; the caller disposes of them.
// - Under a load context a matched model's loadPlist becomes its record and
//   its undo bridge takes a new baseline after the decode.
// - A record whose decode fails stops nothing: the pass goes on with the next
//   record, a matched model stays in the list with the loadPlist it had, and
//   the report lists the record unchanged, with its type, uuid and error, so
//   that whoever writes the list back can keep it. A record skipped for its
//   version is reported the same way.
// Main thread.
//
//     SyncReport report = syncModels(sources, records, {LoadContext::load(ignored)});
//     for (const SyncFailure& failure : report.failures) keep(failure.record);

#include <memory>
#include <string>
#include <vector>

#include "StorableModel.h"

struct SyncFailure {
    std::string type;  // Empty when the record has no string "type".
    std::string uuid;  // Empty when the record has no string "uuid".
    platform::foundation::Value record;
    platform::Error error;
    bool existingModel = false;  // The record matched a model of the list.
};

struct SyncReport {
    std::vector<SyncFailure> failures;  // In the records' order.
};

SyncReport syncStorableModels(std::vector<std::shared_ptr<StorableModel>>& models,
    const std::vector<platform::foundation::Value>& records, const LoadContexts& contexts, std::string_view expectedClass);

template<typename T>
SyncReport syncModels(std::vector<std::shared_ptr<T>>& models, const std::vector<platform::foundation::Value>& records,
    const LoadContexts& contexts)
{
    std::vector<std::shared_ptr<StorableModel>> list(models.begin(), models.end());
    SyncReport report = syncStorableModels(list, records, contexts, T::kStorableClassName);
    models.clear();
    for (std::shared_ptr<StorableModel>& model : list) {
        std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(std::move(model));
        platform::check(typed != nullptr, "a storable class is registered below a class it does not derive from");
        models.push_back(std::move(typed));
    }
    return report;
}
