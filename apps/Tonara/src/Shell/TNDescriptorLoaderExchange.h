// The application's one edit of the node framework: its loader of built-in descriptors always offers the
// headphone equaliser.
#pragma once

// Main thread, during start-up, before the framework loads any descriptor.

#include "platform/Foundation/Value.h"

// The framework's descriptor info with the headphone equaliser out of the
// deny list and in the allow list (an allow list made for it when there is
// none). Anything but a dictionary comes back as it is.
platform::foundation::Value tnLoadJavaScriptInfo(platform::foundation::Value info);

// Installs the edit over the framework's own loader; once per process,
// however often it is called.
void TNInstallDescriptorLoaderExchange();
