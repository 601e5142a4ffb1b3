// QXClasses: the class descriptors markup names, declared once with their superclasses.
#pragma once

// Markup holds a class under "nsClass" as a descriptor of
// platform/ObjectRuntime's one registry, never as a name. The runtime
// declares here every class the interface's markup names, its own and the
// application's, so that markup compiled before a class's code is loaded
// names the descriptor that code later binds its maker to (setMaker, or
// QXRegisterInfoClass): there is no second declaration. A class named
// nowhere below is declared, as a root class, by the first code that binds a
// maker to it. Any thread.
//
//     Value button = Dictionary{{"nsClass", Value(QXClass("QXBuilderActionButtonView"))}};
//     QXClass("QXBuilderActionButtonView")->isSubclassOfClass(*QXClass("QXButtonView"));   // true

#include <memory>
#include <string_view>

#include "platform/ObjectRuntime/ClassRegistry.h"

// The declared class of that name (declaring the whole table first); a name
// the table lacks is looked up in the registry, and gives nothing when none is there.
std::shared_ptr<platform::runtime::RuntimeClass> QXClass(std::string_view name);
// The table's classes are in the registry on return.
void QXDeclareClasses();
