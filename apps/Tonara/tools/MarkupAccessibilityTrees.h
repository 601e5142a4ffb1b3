// MarkupAccessibilityTrees: the element trees of sample host trees, for people to read.
#pragma once

// Prints each sample's tree to standard output. Main thread.
void printMarkupAccessibilityTrees();
