// TNAudioStoredApplicationList: a list of applications as the user's defaults keep it, one property-list form each.
#pragma once

#include "MWApplicationReference.h"

#include "platform/Foundation/Value.h"

#include <memory>
#include <optional>
#include <vector>

// Nothing when `stored` is no array; elements that give no application are
// dropped without a word. Each application read is asked once whether its
// file is still there (the answer is not used). Any thread.
std::optional<std::vector<std::shared_ptr<MWApplicationReference>>> TNAudioReferencesFromStoredList(
    const platform::foundation::Value* stored);
// The array to store for `references`: applications without a form are left out.
platform::foundation::Value TNAudioStoredListOf(const std::vector<std::shared_ptr<MWApplicationReference>>& references);

// The property-list form, cached on the reference once it is not empty.
std::optional<platform::foundation::Value> tnPlistRepresentation(MWApplicationReference& reference);
