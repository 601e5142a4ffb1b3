/*
 * Tags each sheet's ready-made markup with the key path of its model; the paths are plain text, so
 * renaming a property of the main model means changing them here too.
 */
#include "TNQXFooterSheets.h"

#include "TNQXPresetManagerMarkup.h"
#include "TNQXSaveQuickConfigModel.h"

namespace {

QXMarkupNode onFaceModel(const QXMarkupNode& node, const char* keyPath)
{
    return node.attribute("qxFaceModel", MarkupValue(MarkupDictionary {{"qxFaceModelKeyPath", MarkupValue(keyPath)}}));
}

} // namespace

std::vector<QXMarkupNode> makeQuickConfigManagerSheetMarkup()
{
    return {onFaceModel(presetManagerMarkup(true, true), "quickConfigManagerModel")};
}

std::vector<QXMarkupNode> makeSaveQuickConfigSheetMarkup()
{
    return {onFaceModel(TNQXSaveQuickConfigModel::markup(), "saveQuickConfigModel")};
}
