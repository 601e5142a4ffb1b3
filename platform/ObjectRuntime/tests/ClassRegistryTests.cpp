// ClassRegistryTests: look-up by name, protocols added or refused, and messages answered or not.
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/ObjectRuntime/ClassImages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

namespace {

struct Made : RuntimeInstance {
    explicit Made(int serial) : serial(serial) { }
    int serial;
};

} // namespace

TEST(ClassRegistry, ADeclaredClassIsOneDescriptorWithItsSuperclassAndAMakerBoundLater)
{
    auto button = ClassRegistry::declareClass("DeclButton", "DeclView");
    auto view = ClassRegistry::lookUpClass("DeclView");
    ASSERT_NE(view, nullptr) << "the superclass is declared with it";
    EXPECT_EQ(button->runtimeSuperclass(), view);
    EXPECT_EQ(ClassRegistry::declareClass("DeclButton", "Elsewhere"), button) << "a second declaration changes nothing";
    EXPECT_EQ(ClassRegistry::lookUpClass("DeclButton"), button);
    EXPECT_EQ(ClassRegistry::lookUpClass("Elsewhere"), nullptr);

    struct Row {
        const char* name;
        std::shared_ptr<RuntimeClass> cls, of;
        bool subclass;
    };
    auto stranger = std::make_shared<RuntimeClass>("DeclButton");   // Same name, another class.
    const Row rows[] = {
        {"itself", button, button, true},
        {"its superclass", button, view, true},
        {"the superclass of its subclass", view, button, false},
        {"a class of the same name", button, stranger, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.cls->isSubclassOfClass(*row.of), row.subclass);
    }

    // As a value: equal only to itself.
    EXPECT_EQ(Value(button), Value(ClassRegistry::lookUpClass("DeclButton")));
    EXPECT_NE(Value(button), Value(stranger));
    EXPECT_EQ(Value(button).objectAs<RuntimeClass>(), button);

    EXPECT_FALSE(button->hasMaker());
    EXPECT_EQ(button->makeInstance(), nullptr);
    int serial = 0;
    button->setMaker([&] { return std::make_shared<Made>(++serial); });
    auto first = std::dynamic_pointer_cast<Made>(button->makeInstance());
    auto second = std::dynamic_pointer_cast<Made>(button->makeInstance());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->serial, 1);
    EXPECT_EQ(second->serial, 2);
    button->setMaker(nullptr);
    EXPECT_FALSE(button->hasMaker());
}

TEST(ClassRegistry, ReadsFromAnotherThreadSeeOneDescriptorWhileMakersAreBound)
{
    auto declared = ClassRegistry::declareClass("ThreadedView", "ThreadedBase");
    std::atomic<bool> stop{false};
    std::atomic<int> mismatches{0};
    std::atomic<int> made{0};
    std::thread reader([&] {
        while (!stop.load()) {
            auto found = ClassRegistry::lookUpClass("ThreadedView");
            if (found != declared || !found->isSubclassOfClassNamed("ThreadedBase"))
                ++mismatches;
            if (found->hasMaker() && found->makeInstance())
                ++made;
            (void)ClassRegistry::declareClass("ThreadedView");
        }
    });
    for (int i = 0; i < 200; ++i) {
        declared->setMaker([i] { return std::make_shared<Made>(i); });
        (void)ClassRegistry::declareClass("ThreadedOther" + std::to_string(i % 8), "ThreadedBase");
        declared->setMaker(nullptr);
    }
    declared->setMaker([] { return std::make_shared<Made>(0); });
    while (made.load() == 0)
        std::this_thread::yield();
    stop = true;
    reader.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(ClassImages, ClassesComeImageByImageInTheOrderTheirImagesAppearedThenInTheirOwn)
{
    // Names of this test's own: the registry is shared by the whole process.
    auto first = ClassRegistry::declareClass("ImagesTestA1");
    auto system = ClassRegistry::declareClass("ImagesTestS1");
    auto second = ClassRegistry::declareClass("ImagesTestA2", "ImagesTestA1");
    auto systemSecond = ClassRegistry::declareClass("ImagesTestS2", "ImagesTestS1");
    auto late = ClassRegistry::declareClass("ImagesTestL1");
    auto untagged = ClassRegistry::declareClass("ImagesTestU1");
    setClassImage(*late, {"ImagesTestLate", false});
    setClassImage(*first, {"ImagesTestApp", false});
    setClassImage(*second, {"ImagesTestApp", false});
    setClassImage(*system, {"ImagesTestKit", true});
    setClassImage(*systemSecond, {"ImagesTestKit", true});

    std::vector<std::string> listed;
    for (const auto& cls : classesInImageOrder()) {
        if (cls->name().rfind("ImagesTest", 0) == 0)
            listed.push_back(cls->name());
    }
    // The untagged image is every other test's too: only its class's place within it is this test's.
    std::erase(listed, "ImagesTestU1");
    EXPECT_EQ(listed, (std::vector<std::string> {"ImagesTestA1", "ImagesTestA2", "ImagesTestS1", "ImagesTestS2", "ImagesTestL1"}));
    EXPECT_TRUE(classImage(*systemSecond).system);
    EXPECT_EQ(classImage(*untagged), ClassImage {});

    for (const char* name : {"ImagesTestA1", "ImagesTestS1", "ImagesTestA2", "ImagesTestS2", "ImagesTestL1", "ImagesTestU1"})
        ClassRegistry::unregisterClass(name);
    for (const auto& cls : classesInImageOrder())
        EXPECT_NE(cls->name().rfind("ImagesTest", 0), 0u) << "an unregistered class is listed no more";
}
