// QXMarkupAssetImages: looking images up, marking and registering them.
#include "QXMarkupAssetImages.h"

#include "QXAssets.h"

#include "platform/AppKit/NamedImages.h"

std::set<std::string>& registeredAssetNames()
{
    static auto& names = *new std::set<std::string>;
    return names;
}

void registerTemplateImages(const std::vector<std::string>& names)
{
    for (const auto& name : names) {
        auto image = platform::appkit::NamedImages::imageNamed(name);
        if (!image)
            continue;
        image->setTemplate(true);
        if (registeredAssetNames().insert(name).second)
            QXAssets::addImage(*image, name);
    }
}
