/*
 * Intercepts the framework's descriptor info on its way from the loader to whoever asked for it.
 * The installed replacement runs the loader's original method first, then hands its answer to the
 * edit, so the framework's own entries stay in place around the changed one.
 */
#include "TNDescriptorLoaderExchange.h"

#include <mutex>

#include "PXNodeUI.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {
constexpr const char* kHeadphoneEQDescriptorUID = "com.velmora.HeadphoneEQ";
} // namespace

Value tnLoadJavaScriptInfo(Value info)
{
    const Dictionary* infos = info.dictionary();
    if (!infos)
        return info;
    const Value* lists = infos->find("PXVLDescriptors");
    Dictionary edited = lists && lists->dictionary() ? *lists->dictionary() : Dictionary();
    // A missing deny list stays missing; unlike the allow list, none is made.
    if (const Value* deny = edited.find("denyList"); deny && deny->dictionary()) {
        Dictionary denyList = *deny->dictionary();
        denyList.remove(Value(kHeadphoneEQDescriptorUID));
        // The lists are edited as copies, so each level has to be set back into the one above it
        // or the change is lost.
        edited.set(Value("denyList"), Value(std::move(denyList)));
    }
    const Value* allow = edited.find("allowList");
    Dictionary allowList = allow && allow->dictionary() ? *allow->dictionary() : Dictionary();
    allowList.set(Value(kHeadphoneEQDescriptorUID), Value("HeadphoneEQ"));
    edited.set(Value("allowList"), Value(std::move(allowList)));
    Dictionary result = *infos;
    result.set(Value("PXVLDescriptors"), Value(std::move(edited)));
    return Value(std::move(result));
}

void TNInstallDescriptorLoaderExchange()
{
    // A second installation would wrap the edit in itself; harmless, but the
    // framework's loader is exchanged once per launch.
    static std::once_flag once;
    std::call_once(once, [] {
        PXDescriptorLoader::setLoadJavaScriptInfoReplacement(
            [](const PXDescriptorLoader& loader) { return tnLoadJavaScriptInfo(loader.originalLoadJavaScriptInfo()); });
    });
}
