// Tree helpers of the models: putting chosen sub-models in order, selecting and revealing, the undo bridge.
#pragma once

// Main thread, as the models.
//
//     sortSubModels(*chain, {c, a});       // a and c trade their slots; the rest stay
//     selectModelAsAnchor(*source);
//     revealModel(*source);                // lastRevealedUID() == source->uid()

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QXModelTree.h"
#include "UndoBridge.h"

// The models `order` names take that order among the slots of `parent`'s
// sub-models they already hold; every other sub-model keeps its slot, and
// models of `order` that are no sub-models of `parent` are ignored. Nothing
// happens (no sort, no announcement) when the order is already so.
void sortSubModels(QXModelTree& parent, const std::vector<std::shared_ptr<QXModelBase>>& order);

// Makes the model the anchor of its tree's selection, when its tree has one.
void selectModelAsAnchor(QXModelBase& model);

// Keeps the model's uid as lastRevealedUID(), then asks its tree's selection,
// when there is one, to reveal it.
void revealModel(QXModelBase& model);

// The uid of the model a keyboard command revealed last; the list view clears
// it once it has scrolled that row into view.
std::optional<std::string> lastRevealedUID();
void clearLastRevealedUID();

// The undo bridge held by the model under the bridge's key, when the model
// keeps associated objects and the object there is a bridge; else none.
std::shared_ptr<UndoBridge> undoBridgeOfModel(const QXModelBase& model);
void setUndoBridgeOfModel(QXModelBase& model, std::shared_ptr<UndoBridge> bridge);
