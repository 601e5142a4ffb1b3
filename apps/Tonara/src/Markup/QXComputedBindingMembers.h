// QXComputedBindingMembers: the pairs of source class and value type the application's views bind with.
#pragma once

// One line each over the same template; the members of the other model
// classes join with the classes. Only the name of each source class is
// needed here: a member is made where its class is complete.

#include <string>
#include <vector>

#include "QXComputedBinding.h"

class TNModelSource;
class TNEffectModel;
class TNBalanceOrTNPanEffectModel;

template<>
struct QXComputedBindingSourceName<TNModelSource> {
    static constexpr const char* value = "TNModelSource";
};
template<>
struct QXComputedBindingSourceName<TNEffectModel> {
    static constexpr const char* value = "TNEffectModel";
};
template<>
struct QXComputedBindingSourceName<TNBalanceOrTNPanEffectModel> {
    static constexpr const char* value = "TNBalanceOrTNPanEffectModel";
};

using QXModelBaseTextBinding = QXComputedBinding<QXModelBase, std::string>;
using QXModelBaseDoubleBinding = QXComputedBinding<QXModelBase, double>;
using QXModelBaseTextListBinding = QXComputedBinding<QXModelBase, std::vector<std::string>>;
using TNModelSourceTextBinding = QXComputedBinding<TNModelSource, std::string>;
using TNModelSourceBoolBinding = QXComputedBinding<TNModelSource, bool>;
using TNEffectModelTextBinding = QXComputedBinding<TNEffectModel, std::string>;
using TNBalanceOrTNPanEffectModelTextBinding = QXComputedBinding<TNBalanceOrTNPanEffectModel, std::string>;
