// TNQXTextStyles: the shared fonts and the contrast flag, each read once.
#include "TNQXTextStyles.h"

#include "platform/AppKit/Workspace.h"
#include "platform/CoreGraphics/FontWeights.h"

using namespace platform::graphics;

// Like the fonts below, a function-local static: the first call builds it and later calls return a
// reference to the same object, so no font is made during static initialisation.
const QXMarkupFont& TNQXTextStyles::bold14()
{
    static const QXMarkupFont font {14, kFontWeightBold};
    return font;
}

const QXMarkupFont& TNQXTextStyles::bold13()
{
    static const QXMarkupFont font {13, kFontWeightBold};
    return font;
}

const QXMarkupFont& TNQXTextStyles::regular11()
{
    static const QXMarkupFont font {11, kFontWeightRegular};
    return font;
}

const QXMarkupFont& TNQXTextStyles::regular14()
{
    static const QXMarkupFont font {14, kFontWeightRegular};
    return font;
}

const QXMarkupFont& TNQXTextStyles::bold17()
{
    static const QXMarkupFont font {17, kFontWeightBold};
    return font;
}

bool TNQXTextStyles::increasedContrast()
{
    // If the setting is off at the first call, this keeps returning false even after the user
    // turns it on.
    static const bool increased
        = platform::appkit::Workspace::shared().accessibilityDisplayShouldIncreaseContrast();
    return increased;
}
