// QXCaarPainter: the asset looked up by name, its duration read.
#include "QXCaarPainter.h"

platform::Result<void> QXCaarPainter::vlSetInfo(const std::shared_ptr<QXInfo>& painterInfo)
{
    if (auto base = QXPainter::vlSetInfo(painterInfo); !base)
        return base;
    if (!painterInfo)
        return {};
    caarAsset = QXCaarAsset::assetNamed(painterInfo->stringForKey("qxAsset"));
    assetDuration = painterInfo->floatForKey("qxAssetDuration", caarAsset ? caarAsset->duration() : 0);
    return {};
}
