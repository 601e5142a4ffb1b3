// QXCaarPainter: the painter that names an archive animation ("qxAsset") and how long it plays ("qxAssetDuration").
#pragma once

// Main thread. It draws nothing itself: an archive layer (QXCaarLayer)
// finds it among its helper's painters under "qxCaarPainter" and plays its
// asset. A name no asset has gives no asset; the duration defaults to the
// asset's own (0 without an asset). State variants ("on") choose another
// asset the way painter variants do.

#include <memory>

#include "QXCaarAsset.h"
#include "QXPainter.h"

class QXCaarPainter : public QXPainter {
public:
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }

    std::shared_ptr<const QXCaarAsset> caarAsset;
    double assetDuration = 0;
};
