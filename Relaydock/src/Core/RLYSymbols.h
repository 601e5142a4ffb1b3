// RLYSymbols: the system symbol shown for a network receiver, from the models its group announces.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "RLYDeviceIdentity.h"

// The symbol of one model identifier (without ".fill"): the fixed table by
// exact key, else by words the lower-cased model contains, else "airplay.audio".
std::string RLYSymbolName(std::string_view model);

// The combined symbol of exactly this set of symbols, when the table has one.
std::optional<std::string> RLYCombinedSymbolName(const std::set<std::string>& symbols);

// The model a TXT record announces: "am", else "model" with
// "-TightSyncCluster" when the record has "tsid"; none without either.
std::optional<std::string> RLYModelFromTxtRecord(const RLYTxtRecord& record);

// The symbol shown for a receiver with `model` (none: "airplay.audio") whose
// group's other members announce `subdeviceModels` (members without a model
// left out): the combination of the set of their symbols when the table has
// it, else the receiver's own; ".fill" appended except to "laptopcomputer",
// "desktopcomputer" and "airplay.audio".
std::string RLYSymbolNameForGroup(
    const std::optional<std::string>& model, const std::vector<std::string>& subdeviceModels);
