// ShortcutsEntityTypes: the entity types the application offers Shortcuts, registered with the stand-in's registry.
#pragma once

// "Source", "Effect", "Device", "Preset", "Output Group", "Rate", "Effect Parameter". Any number
// of times, from any thread; whoever drives the registry calls it first.
void registerShortcutsEntityTypes();
