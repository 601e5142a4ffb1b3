// oneShotNofication: a block run once, at the next post of a notice for one object (spelt so).
#pragma once

// The observation removes itself before the block runs, so the block runs
// exactly once; it holds what the block holds until then. Notices are posted
// on the main thread, where the block runs, before the post returns. Main thread.
//
//     oneShotNofication(center, "NSMenuDidCloseNotification", submenu.get(), [child] { ... });

#include <functional>
#include <string>

#include "platform/Observation/NotificationCenter.h"

void oneShotNofication(platform::observation::NotificationCenter& center, std::string name, const void* object,
    std::function<void()> completion);
