// ClassRegistryTests: subclasses register only on a present superclass, keep their name, and vanish with the framework.
#include "ClassRegistry.h"

#include <gtest/gtest.h>

using marrow::ClassRegistry;

// Registers subclasses by name in a fixed order, then unloads and reloads the framework to see the
// same classes vanish and come back.
TEST(ClassRegistry, RegistersSubclassesOnPresentClassesOnly)
{
    struct Row {
        const char* name;
        const char* subclass;
        const char* superclass;
        bool registered;
    };
    // Later rows need the earlier ones: TestDebuggerChild can register because the first row added
    // TestDebugger, and its second try fails because the name already stands under another
    // superclass. Repeating the same pair, as the second row does, counts as success.
    const Row rows[] = {
        {"on the framework's class", "TestDebugger", "MWDebugger", true},
        {"again, under the same superclass", "TestDebugger", "MWDebugger", true},
        {"on a registered subclass", "TestDebuggerChild", "TestDebugger", true},
        {"the name taken under another superclass", "TestDebuggerChild", "MWDebugger", false},
        {"on an absent class", "Orphan", "NoSuchClass", false},
        {"over the framework's own class", "MWDebugger", "TestDebugger", false},
        {"without a name", "", "MWDebugger", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ClassRegistry::registerSubclass(row.subclass, row.superclass), row.registered);
    }
    EXPECT_EQ(ClassRegistry::superclassName("TestDebuggerChild"), "TestDebugger");
    EXPECT_FALSE(ClassRegistry::lookUpClass("Orphan"));
    EXPECT_EQ(ClassRegistry::superclassName("MWDebugger"), std::nullopt) << "a root class";

    ClassRegistry::setFrameworkLoaded(false);
    for (const char* name : {"MWDebugger", "TestDebugger", "TestDebuggerChild"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ClassRegistry::lookUpClass(name)) << "absent with the framework";
    }
    // MWDebugger is absent at this point, so it is refused as a superclass just as NoSuchClass
    // was.
    EXPECT_FALSE(ClassRegistry::registerSubclass("Late", "MWDebugger"));
    // Nothing is registered again before the lookup, so the earlier registrations must have
    // outlasted the unloading.
    ClassRegistry::setFrameworkLoaded(true);
    EXPECT_TRUE(ClassRegistry::lookUpClass("TestDebuggerChild")) << "back with it";
}
