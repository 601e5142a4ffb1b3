// ClassRegistryTests: look-up by name, protocols added or refused, and messages answered or not.
#include "platform/ObjectRuntime/ClassRegistry.h"

#include <gtest/gtest.h>

using namespace platform::runtime;
using platform::foundation::Value;

TEST(ClassRegistry, IsEmptyUntilAClassIsRegistered)
{
    EXPECT_EQ(ClassRegistry::lookUpClass("AVAudioSession"), nullptr);
    auto cls = std::make_shared<RuntimeClass>("AVAudioSession");
    ClassRegistry::registerClass(cls);
    EXPECT_EQ(ClassRegistry::lookUpClass("AVAudioSession"), cls);
    ClassRegistry::unregisterClass("AVAudioSession");
    EXPECT_EQ(ClassRegistry::lookUpClass("AVAudioSession"), nullptr);
}

TEST(ClassRegistry, AClassTakesProtocolsUnlessItRefusesNewOnes)
{
    RuntimeClass cls("Session");
    EXPECT_FALSE(cls.conformsToProtocol("P"));
    EXPECT_TRUE(cls.addProtocol("P"));
    EXPECT_TRUE(cls.conformsToProtocol("P"));
    cls.setRefusesNewProtocols(true);
    EXPECT_TRUE(cls.addProtocol("P")) << "one it has already stays";
    EXPECT_FALSE(cls.addProtocol("Q"));
    EXPECT_FALSE(cls.conformsToProtocol("Q"));
}

TEST(ClassRegistry, MessagesReachTheirMethodsOrFailByName)
{
    auto cls = std::make_shared<RuntimeClass>("Session");
    auto object = std::make_shared<RuntimeObject>(cls);
    object->addMethod("echo:", [](const Value& argument) -> platform::Result<Value> { return argument; });
    cls->addClassMethod("sharedInstance", [object] { return object; });

    EXPECT_EQ(cls->sendClassMessage("sharedInstance"), object);
    EXPECT_EQ(cls->sendClassMessage("other"), nullptr);
    EXPECT_TRUE(object->respondsToSelector("echo:"));
    EXPECT_FALSE(object->respondsToSelector("other:"));
    auto echoed = object->sendMessage("echo:", Value(true));
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed.value(), Value(true));
    auto unknown = object->sendMessage("other:", Value(true));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "unrecognized selector other:");
}
