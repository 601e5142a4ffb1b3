// TNQXPreviewContent: the sample sources a design-time preview of the main popover shows.
#pragma once

// Filled into a source list of the preview's own, never the models list's:
// nothing of it is stored, and the user's arrangement is left as it is.
// Main thread.

class SourceList;

// The three system device sources, then Music, Safari and TV at the positions 0 to 2; the first application
// at its defaults with a headphone EQ and a balance-or-pan effect.
void fillPreviewContent(SourceList& list);
