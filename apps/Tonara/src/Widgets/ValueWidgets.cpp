// ValueWidgets: one registration of the value widgets' makers.
#include "ValueWidgets.h"

#include <memory>
#include <mutex>

#include "QXObjectFromInfo.h"
#include "QXSegmentedControlView.h"
#include "TNQXCountingLabelView.h"

// Gives each class name a maker that builds a new view per call, behind a static once flag so that
// repeated or simultaneous calls register only once.
void TNQXRegisterValueWidgets()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXRegisterInfoClass("TNQXCountingLabelView", [] { return std::make_shared<TNQXCountingLabelView>(); });
        QXRegisterInfoClass("QXSegmentedControlView", [] { return std::make_shared<QXSegmentedControlView>(); });
    });
}
