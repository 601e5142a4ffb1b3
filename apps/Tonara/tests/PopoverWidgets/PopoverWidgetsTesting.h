// PopoverWidgetsTesting: the main popover's following views made from a few info keys, and the window mode's
// width flags put back after a test.
#pragma once

#include <memory>
#include <string>

#include "platform/Foundation/Check.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Value.h"

#include "PopoverWidgets.h"
#include "QXClasses.h"
#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "testing/WindowModeKept.h"

namespace popoverwidgets {

using platform::foundation::Dictionary;
using platform::foundation::Value;

// The view of `className` that `info` describes, at `frame`.
template<class T>
std::shared_ptr<T> makeView(const std::string& className, Dictionary info = {}, CGRect frame = CGRectMake(0, 0, 20, 16))
{
    QXDeclareClasses();
    TNQXRegisterPopoverWidgets();
    if (!info.contains("nsClass"))
        info.set("nsClass", Value(QXClass(className)));
    auto made = vlObjectFromInfo<T>(QXInfo::infoWithDictionary(Value(std::move(info))), className);
    platform::check(made.ok(), "a test's view");
    auto view = made.value();
    view->setFrame(frame);
    return view;
}

using ::WindowModeKept;

} // namespace popoverwidgets
