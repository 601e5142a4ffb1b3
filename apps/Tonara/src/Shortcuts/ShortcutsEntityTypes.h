// ShortcutsEntityTypes: the entity types the application offers Shortcuts, registered with the stand-in's registry.
#pragma once

// "Device", "Preset", "Output Group", "Rate", "Effect Parameter". Any number
// of times, from any thread; the application's start-up and the tools call it.
void registerShortcutsEntityTypes();
