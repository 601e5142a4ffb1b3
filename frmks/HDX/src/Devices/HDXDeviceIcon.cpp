// HDXDeviceIcon: an icon as this library hands it out: which image, at what size, and whether it is a template.
#include "HDXDeviceIcon.h"

#include "platform/Foundation/Format.h"

std::string HDXIconSize::description() const
{
    return platform::foundation::format("{%g, %g}", width, height);
}

std::string HDXDeviceIcon::description() const
{
    const char* kind = source == Source::Resource ? "resource" : source == Source::Symbol ? "symbol" : "file";
    return platform::foundation::format("<%s %@ %@%s>", kind, name, size.description(), isTemplate ? " template" : "");
}
