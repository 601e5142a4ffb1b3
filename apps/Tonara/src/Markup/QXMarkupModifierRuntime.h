// installMarkupModifierRuntime and installFocusRingHooks: the view behaviours that markup keys such as key equivalents, show and hide keys and focus rings need.
#pragma once

// Markup that writes a key only these behaviours read installs them while it
// is built, before any view is made of it; nothing installs them at start-up.
// Each installer works once per process and later calls return at once. The
// focus-ring hooks stand on the modifier run time, so installing them
// installs it first. The behaviours themselves come with the views that
// carry them, whose library hands in what installs them
// (setMarkupModifierRuntimeInstaller); each installer also keeps its
// once-flag and how many installs it made (one at most), for code that must
// show the install ran before its keys were written. Main thread only: neither is safe for
// concurrent first use, and both stop the process when called elsewhere.

void installMarkupModifierRuntime();
// What the first install runs; run at once when markup installed before it was handed in.
void setMarkupModifierRuntimeInstaller(void (*installer)());
bool markupModifierRuntimeInstalled();
int markupModifierRuntimeInstallCount();

void installFocusRingHooks();
// What the first install runs, after the modifier run time; run at once when installed before it was handed in.
void setFocusRingHooksInstaller(void (*installer)());
bool focusRingHooksInstalled();
int focusRingHooksInstallCount();

// Both back to "never installed", so a test can watch which builders install. Main thread.
void resetMarkupRuntimeInstallsForTesting();
