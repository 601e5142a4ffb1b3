// TNQXTextStyles: the application-wide text styles the popover's and other windows' markup builders read, and
// whether the user asked for increased contrast.
#pragma once

// Each value is made once, on first use, and never changes afterwards: the
// contrast flag is not followed while the application runs. Main thread.

#include "QXMarkupFont.h"

namespace TNQXTextStyles {

const QXMarkupFont& bold14();
const QXMarkupFont& bold13();
const QXMarkupFont& regular11();
const QXMarkupFont& regular14();
const QXMarkupFont& bold17();
// The workspace's increased-contrast setting as it was at first use.
bool increasedContrast();

} // namespace TNQXTextStyles
