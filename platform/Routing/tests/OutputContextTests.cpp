// OutputContextTests: the class found by name with a protocol added, its shared and handed-out contexts, output
// devices compared by ID, the AirPlay properties' TXT bytes, and the notices contexts post when they change.
#include "platform/Foundation/Data.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/Routing/OutputContext.h"

#include <gtest/gtest.h>

using platform::foundation::Value;
using platform::observation::Notification;
using platform::observation::NotificationCenter;
using platform::routing::OutputContext;
using platform::routing::OutputContextClass;
using platform::routing::OutputDevice;
using platform::routing::OutputDeviceDescription;
using platform::runtime::ClassRegistry;

namespace {

// The class object and its shared contexts live for the whole process, so a routed device or a
// changed volume would carry over into the next test. Resetting on both sides of a test lets each
// start from contexts with nothing routed, whatever order the tests run in.
class OutputContextTest : public ::testing::Test {
protected:
    void SetUp() override { OutputContextClass::shared().reset(); }
    void TearDown() override
    {
        // Registration comes back here as well as in the test body, so a test that ends while the
        // class is out of the registry doesn't make lookups by name fail for the tests after it.
        OutputContextClass::setRegistered(true);
        OutputContextClass::shared().reset();
    }

    static std::shared_ptr<OutputDevice> device(const std::string& name, const std::string& ID, float volume = 1.0f)
    {
        return std::make_shared<OutputDevice>(OutputDeviceDescription {.name = name, .ID = ID, .volume = volume});
    }
    // The names of the notices `context` posts while `change` runs.
    static std::vector<std::string> noticesOf(const std::shared_ptr<OutputContext>& context, const std::function<void()>& change)
    {
        std::vector<std::string> heard;
        // The block appends to a local list that is returned as soon as the change has run, so
        // only notices delivered before the change returns are counted. Notices delivered later
        // would be missed, and the expected lists would have to be gathered another way.
        auto observer = NotificationCenter::defaultCenter().addObserver("", context.get(), nullptr,
            [&heard](const Notification& notice) { heard.push_back(notice.name); });
        change();
        return heard;
    }
};

TEST_F(OutputContextTest, TheClassIsFoundByNameTakesAProtocolAndAnswersItsClassMessages)
{
    auto& routing = OutputContextClass::shared();
    auto cls = ClassRegistry::lookUpClass("AVOutputContext");
    // A fatal check, since the lines below call through this pointer. It also pins the registry to
    // the one shared object rather than an equal copy.
    ASSERT_EQ(cls.get(), &routing);
    EXPECT_TRUE(cls->addProtocol("AVOutputContextProtocol"));
    EXPECT_TRUE(cls->conformsToProtocol("AVOutputContextProtocol"));

    auto byName = cls->sendClassMessage("defaultSharedOutputContext");
    // Compares pointers: the message sent by name and the direct call must reach the same context.
    EXPECT_EQ(byName, routing.defaultSharedOutputContext());
    EXPECT_EQ(cls->sendClassMessage("auxiliaryOutputContext"), routing.auxiliaryOutputContext());
    EXPECT_NE(routing.defaultSharedOutputContext(), routing.auxiliaryOutputContext());
    EXPECT_EQ(routing.sharedSystemAudioContext()->outputContextType(), Value("AVOutputContextTypeSharedSystemAudio"));
    EXPECT_EQ(byName->objectClass().get(), &routing);

    // Each plain context is new; any handed-out context is found again by its ID while it lives.
    auto made = routing.outputContext();
    EXPECT_NE(made, routing.outputContext());
    EXPECT_EQ(routing.outputContextForID(made->ID()), made);
    EXPECT_EQ(routing.outputContextForID(routing.auxiliaryOutputContext()->contextID()), routing.auxiliaryOutputContext());
    EXPECT_EQ(routing.outputContextForID(Value("no such context")), nullptr);

    // A reset makes fresh shared contexts with nothing routed.
    auto before = routing.defaultSharedOutputContext();
    before->setOutputDevices({device("Kitchen", "AA")});
    routing.reset();
    // The old context is still held by the local pointer, so its address can't be reused, and a
    // different pointer proves that a new object was made.
    EXPECT_NE(routing.defaultSharedOutputContext(), before);
    EXPECT_TRUE(routing.defaultSharedOutputContext()->outputDevices().empty());

    // Another class of the name hands out contexts of its own.
    auto own = std::make_shared<OutputContextClass>();
    EXPECT_EQ(own->defaultSharedOutputContext()->objectClass(), own);
    EXPECT_NE(own->defaultSharedOutputContext(), routing.defaultSharedOutputContext());

    OutputContextClass::setRegistered(false);
    EXPECT_EQ(ClassRegistry::lookUpClass("AVOutputContext"), nullptr);
    OutputContextClass::setRegistered(true);
    EXPECT_EQ(ClassRegistry::lookUpClass("AVOutputContext").get(), &routing);
}

TEST_F(OutputContextTest, OutputDevicesAreEqualWhenTheyStandForTheSameReceiver)
{
    auto kitchen = device("Kitchen", "AA:BB", 0.5f);
    auto again = device("Kitchen (renamed)", "AA:BB", 0.25f);
    auto den = device("Kitchen", "CC:DD");
    // Only the ID decides: these two differ in name and volume but share AA:BB, while the third
    // has the same name under CC:DD and is unequal.
    EXPECT_TRUE(kitchen->isEqual(*again));
    EXPECT_FALSE(kitchen->isEqual(*den));
    kitchen->setVolume(0.75f);
    EXPECT_EQ(kitchen->volume(), 0.75f);
    // Equal devices remain separate objects, so setting one's volume to 0.75 leaves the other at
    // 0.25. These fractions are exact in binary, which is why plain equality is enough for floats.
    EXPECT_EQ(again->volume(), 0.25f);

    // One length-prefixed TXT entry: 5 counts the bytes after it, "a=b" and then 0xff and 0xfe.
    // Those two never occur in valid UTF-8, so the record survives only if it is carried as raw
    // data and not as text.
    const uint8_t txt[] = {5, 'a', '=', 'b', 0xff, 0xfe};
    auto properties = platform::routing::airPlayPropertiesWithTXTRecord(txt);
    const Value* bytes = properties.find("AirPlayTXTRecord");
    ASSERT_NE(bytes, nullptr);
    ASSERT_TRUE(bytes->data());
    EXPECT_EQ(std::vector<uint8_t>(bytes->data()->begin(), bytes->data()->end()), std::vector<uint8_t>(std::begin(txt), std::end(txt)));
}

TEST_F(OutputContextTest, ContextsPostTheirNoticesOnlyForChanges)
{
    auto context = OutputContextClass::shared().defaultSharedOutputContext();
    auto other = OutputContextClass::shared().auxiliaryOutputContext();
    const std::string devicesChanged = "AVOutputContextOutputDevicesDidChangeNotification";
    const std::string volumeChanged = "AVOutputContextVolumeDidChangeNotification";

    struct Row {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> expected;
    };
    // The rows run in order on the same two contexts, each starting from the state the previous
    // one left. Choosing AA a second time is silent only because the row before chose it, so
    // moving or removing a row changes what others should expect.
    const Row rows[] = {
        {"devices routed", [&] { context->setOutputDevices({device("Kitchen", "AA"), device("Den", "BB")}); }, {devicesChanged}},
        {"the same receivers again", [&] { context->setOutputDevices({device("Kitchen", "AA"), device("Den", "BB")}); }, {}},
        {"one device chosen", [&] { context->setOutputDevice(device("Kitchen", "AA")); }, {devicesChanged}},
        {"the same one chosen", [&] { context->setOutputDevice(device("Kitchen", "AA")); }, {}},
        {"none chosen", [&] { context->setOutputDevice(nullptr); }, {devicesChanged}},
        {"the volume", [&] { context->setVolume(0.5f); }, {volumeChanged}},
        {"the same volume", [&] { context->setVolume(0.5f); }, {}},
        {"another context", [&] { other->setVolume(0.1f); other->setOutputDevices({device("Hall", "CC")}); }, {}},
        {"the audio device", [&] { context->setAssociatedAudioDeviceID("uid"); }, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(noticesOf(context, row.change), row.expected);
    }
    // Objects equal to the ones routed replace them without a notice: a receiver's properties may have changed.
    auto renewed = device("Hall", "CC", 0.3f);
    // The table left a device with ID CC routed here at volume 1.0. This one has the same ID and
    // volume 0.3, so it counts as no change, yet the pointer check below shows that the new object
    // took the old one's place.
    EXPECT_TRUE(noticesOf(other, [&] { other->setOutputDevices({renewed}); }).empty());
    EXPECT_EQ(other->outputDevices().at(0), renewed);

    EXPECT_EQ(context->associatedAudioDeviceID(), "uid");
    // The device list and the single chosen device are kept apart: choosing AA and then none left
    // Kitchen and Den from the first row in the list.
    EXPECT_EQ(context->outputDevices().size(), 2u);
    EXPECT_EQ(context->outputDevice(), nullptr);
    context->setApplicationProcessID(-7);
    EXPECT_EQ(context->applicationProcessID(), -7);
}

} // namespace

TEST_F(OutputContextTest, AContextArchivesAsItsClassWithItsIDAndTypeAndDecodesAsAFreshOne)
{
    auto& cls = OutputContextClass::shared();
    auto context = cls.sharedSystemAudioContext();
    auto archive = context->archive();
    EXPECT_EQ(archive.className, "AVOutputContext");
    ASSERT_EQ(archive.objects.size(), 2u);
    EXPECT_EQ(archive.objects.at(platform::routing::kContextIDSerializationKey), context->ID());
    EXPECT_EQ(archive.objects.at(platform::routing::kContextTypeSerializationKey), Value("AVOutputContextTypeSharedSystemAudio"));

    auto decoded = cls.contextWithArchive(archive);
    ASSERT_NE(decoded, nullptr);
    // Decoding doesn't look up the living context with that ID. It makes a second object that
    // carries the same ID and type.
    EXPECT_NE(decoded, context);
    EXPECT_EQ(decoded->ID(), context->ID());
    EXPECT_EQ(decoded->outputContextType(), context->outputContextType());
    EXPECT_EQ(decoded->objectClass().get(), &cls);

    // Archives of another class, or without a text type, make nothing.
    auto foreign = archive;
    // Each bad archive is a copy of the good one with one thing altered, so a null result can come
    // only from that alteration.
    foreign.className = "NSObject";
    EXPECT_EQ(cls.contextWithArchive(foreign), nullptr);
    auto untyped = archive;
    untyped.objects[platform::routing::kContextTypeSerializationKey] = Value(int64_t(3));
    EXPECT_EQ(cls.contextWithArchive(untyped), nullptr);
}

TEST_F(OutputContextTest, AClassMadeAtRunTimeOverridesTheMethodsItIsGivenAndInheritsTheRest)
{
    auto super = std::dynamic_pointer_cast<OutputContextClass>(ClassRegistry::lookUpClass("AVOutputContext"));
    ASSERT_NE(super, nullptr);
    EXPECT_EQ(OutputContextClass::allocateClassPair(nullptr, "Sub"), nullptr);
    EXPECT_EQ(OutputContextClass::allocateClassPair(super, ""), nullptr);

    auto sub = OutputContextClass::allocateClassPair(super, "TestSubContext");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->superclass(), super);
    EXPECT_EQ(ClassRegistry::lookUpClass("TestSubContext"), nullptr);   // not until registered

    // Before any method is added, a context of the subclass acts as the superclass's.
    auto plain = sub->outputContext();
    plain->setAssociatedAudioDeviceID("System");
    EXPECT_EQ(plain->associatedAudioDeviceID(), "System");
    // With no coder class given, the archive carries the subclass's own name; compare the archive
    // at the end of this test.
    EXPECT_EQ(plain->archive().className, "TestSubContext");

    // The key is this variable's address, not its value, so it is static: the address stays the
    // same for every call, and the lambda below can use it without a capture.
    static const int kTagKey = 0;
    // Methods left out of this list stay inherited. The encoder writes its one key and doesn't
    // call the superclass's, so the usual ID and type are absent from the archive.
    sub->addMethods({
        .encodeWithCoder = [](const OutputContext&, platform::routing::OutputContextCoder& coder) {
            coder.encodeObject(Value("only"), "Key");
        },
        .classForCoder = [super](const OutputContext&) -> std::shared_ptr<platform::runtime::RuntimeClass> { return super; },
        .associatedAudioDeviceID = [](const OutputContext& context) -> std::optional<std::string> {
            // The cast is unchecked, so whatever is stored under this key must be a std::string.
            // With nothing stored the pointer is null and the method answers none.
            auto tag = std::static_pointer_cast<std::string>(context.associatedObject(&kTagKey));
            return tag ? std::optional(*tag + "-device") : std::nullopt;
        },
    });
    ClassRegistry::registerClass(sub);
    auto context = sub->outputContext();
    EXPECT_EQ(context->associatedAudioDeviceID(), std::nullopt);   // the method answers, not the stored UID
    context->setAssociatedObject(&kTagKey, std::make_shared<std::string>("tag"));
    EXPECT_EQ(context->associatedAudioDeviceID(), "tag-device");
    EXPECT_EQ(context->classForCoder(), super);
    EXPECT_EQ(context->classForKeyedArchiver(), super);   // follows classForCoder when not given
    // The class name comes from the classForCoder override, which returns the superclass, so a
    // TestSubContext object archives as AVOutputContext with the single entry "Key".
    EXPECT_EQ(context->archive(), (platform::routing::OutputContextArchive {"AVOutputContext", {{"Key", Value("only")}}}));
    // Inherited: volume, devices, notices.
    context->setVolume(0.5f);
    EXPECT_EQ(context->volume(), 0.5f);
    // The fixture's teardown restores only the shared class, so the test takes its own name out of
    // the process-wide registry.
    ClassRegistry::unregisterClass("TestSubContext");
}
