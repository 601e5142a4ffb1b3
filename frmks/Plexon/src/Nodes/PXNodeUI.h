// PXNodeUI and PXDescriptorLoader: loading the descriptor infos once per process into the info registry.
#pragma once

#include <functional>

#include "platform/Foundation/Value.h"

// The descriptor infos: registry names to infos, "PXVLDescriptors" with its
// allow and deny lists among them.
class PXDescriptorLoader {
public:
    using Value = platform::foundation::Value;
    using Replacement = std::function<Value(const PXDescriptorLoader& loader)>;

    // The infos of the framework's own kinds.
    Value originalLoadJavaScriptInfo() const;
    // The replacement's answer when one is installed, else the original's.
    Value loadJavaScriptInfo() const;

    // The host's edit of the lists, installed before the first load; it
    // calls originalLoadJavaScriptInfo() and returns the edited dictionary.
    static void setLoadJavaScriptInfoReplacement(Replacement replacement);
};

class PXNodeUI {
public:
    // Once per process, from any thread: the loader's infos merged into the registry.
    static void _loadDescriptors();
};
