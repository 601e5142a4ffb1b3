// The gates of a source row: whether its expanded content and its effects section show.
#pragma once

class TNModelSource;

// Expanded, not excluded, with devices to offer, and controls enabled.
bool contentExpandedVisible(const TNModelSource& source);
// Not an input source, and it hosts effects or is an application source.
bool expansionEffectsVisible(const TNModelSource& source);
