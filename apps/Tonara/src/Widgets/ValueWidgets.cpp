// ValueWidgets: one registration of the value widgets' makers.
#include "ValueWidgets.h"

#include <memory>
#include <mutex>

#include "QXObjectFromInfo.h"
#include "QXSegmentedControlView.h"

void TNQXRegisterValueWidgets()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXRegisterInfoClass("QXSegmentedControlView", [] { return std::make_shared<QXSegmentedControlView>(); });
    });
}
