// TNQXRegisterPopoverWidgets: each view's own registration, in one call.
#include "PopoverWidgets.h"

#include "TNQXMainPopoverTitleOffsetView.h"
#include "TNQXSectionStackLayoutView.h"
#include "TNQXWidthProgressContentView.h"

void TNQXRegisterPopoverWidgets()
{
    TNQXRegisterWidthProgressViews();
    TNQXRegisterMainPopoverTitleOffsetView();
    TNQXRegisterSectionStackViews();
}
