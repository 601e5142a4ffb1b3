// VLAUAccentColor: the accent colour's keyed form is a remote view's colour object.
#include "VLAUAccentColor.h"

#include "VLAURemoteViewCoding.h"

VLAUKeyedArchive VLAUAccentColorArchive(const platform::graphics::Color& color)
{
    return VLAUKeyedArchive {VLAURemoteViewEncodeColor(color), {}};
}

std::optional<platform::graphics::Color> VLAUAccentColorFromArchive(const VLAUKeyedArchive& archive)
{
    return VLAURemoteViewDecodeColor(archive.root);
}
