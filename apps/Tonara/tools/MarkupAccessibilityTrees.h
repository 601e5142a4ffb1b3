// MarkupAccessibilityTrees: the element trees of sample host trees, for people to read.
#pragma once

// Prints each sample's tree to standard output. Main thread.
void printMarkupAccessibilityTrees();

namespace platform::appkit {
class AccessibilityObject;
}
// One element a line from `element` down, indented two spaces a level from `depth`.
void printAccessibilityTree(platform::appkit::AccessibilityObject& element, int depth);
