// QXMarkupAssetImages: looking images up, marking and registering them.
#include "QXMarkupAssetImages.h"

#include "QXAssets.h"

#include "platform/AppKit/NamedImages.h"

// Hands named images to QXAssets, with one shared set of names deciding whether an image still
// needs adding.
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
        // Done before the name test, so an already registered name still has its image marked.
        image->setTemplate(true);
        if (registeredAssetNames().insert(name).second)
            QXAssets::addImage(*image, name);
    }
}

bool registerAssetImage(const std::string& name, const platform::foundation::Bundle& bundle)
{
    // Tested before the lookup, so a name registered from elsewhere wins and the bundle is not
    // searched.
    if (registeredAssetNames().contains(name))
        return false;
    auto image = platform::appkit::NamedImages::imageNamed(name, bundle);
    if (!image)
        return false;
    registeredAssetNames().insert(name);
    QXAssets::addImage(*image, name);
    return true;
}
