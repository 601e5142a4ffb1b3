// installMarkupModifierRuntime: the view behaviours that markup keys such as key equivalents and disappear actions need.
#pragma once

// Once per process; later calls do nothing. The behaviours themselves come
// with the views that carry them; until then this keeps only the once-flag
// and how many installs were made (one at most), for code that must show
// the install ran before its keys were written. Main thread.

void installMarkupModifierRuntime();
bool markupModifierRuntimeInstalled();
int markupModifierRuntimeInstallCount();
