// The engine's way to follow the device library's process changes on the main queue: one block, one token.
#pragma once

// The block hears, on the main queue, every current process as started and
// as updated right after it is registered, then each later change. The token
// is the registered block itself; registering it again does nothing, and
// removing a token that is not registered does nothing. Any thread.

#include "HDXProcessManager.h"

HDXProcessManager::Notifier addProcessNotifier(HDXProcessManager& manager, HDXProcessManager::NotifierBlock block);
void removeProcessNotifierObject(HDXProcessManager& manager, const HDXProcessManager::Notifier& token);
