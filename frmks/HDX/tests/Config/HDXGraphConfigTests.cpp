// HDXGraphConfigTests: the graph archive's read order and errors, its class dispatch, signature and copies.
#include "HDXGraphConfig.h"

#include "ZLLogCapture.h"

#include "platform/Foundation/Dictionary.h"

#include <gtest/gtest.h>

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

constexpr const char* kOutput = R"({"i":false,"uid":"Speakers"})";

Dictionary validArchive()
{
    return Dictionary {{"managed", true}, {"name", "Mix"}, {"started", false}, {"uid", "G1"}};
}

// A concrete graph description as the graph framework would write one.
class RemoteGraphConfig : public HDXGraphConfig {
public:
    static const Class& remoteClass()
    {
        static const Class made {"TestRemoteGraph", &HDXGraphConfig::configClass(),
            [] { return std::make_shared<RemoteGraphConfig>(); }};
        return made;
    }
    const Class& instanceClass() const override { return remoteClass(); }
    Dictionary archive() const override
    {
        Dictionary archive = HDXGraphConfig::archive();
        archive.set("class", remoteClass().name);
        return archive;
    }
};

} // namespace

TEST(HDXGraphConfig, ReadsTheArchiveInOrderAndNamesTheFirstBadField)
{
    struct Row {
        const char* what;
        std::function<void(Dictionary&)> change;
        const char* error; // nullptr: it reads
    };
    const Row rows[] = {
        {"a valid archive", [](Dictionary&) { }, nullptr},
        {"an empty name", [](Dictionary& a) { a.set("name", ""); }, nullptr},
        {"managed missing", [](Dictionary& a) { a.remove("managed"); }, "managed not valid"},
        {"managed a string, name missing too",
            [](Dictionary& a) {
                a.set("managed", "yes");
                a.remove("name");
            },
            "managed not valid"},
        {"name a number", [](Dictionary& a) { a.set("name", 3); }, "name not valid"},
        {"started missing", [](Dictionary& a) { a.remove("started"); }, "started not valid"},
        {"an empty uid", [](Dictionary& a) { a.set("uid", ""); }, "UID not valid"},
        {"owner a string", [](Dictionary& a) { a.set("owner", "42"); }, "owner process ID not valid"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Dictionary archive = validArchive();
        row.change(archive);
        Value value(archive);
        HDXGraphConfig config;
        auto result = config.initWithArchive(&value);
        if (!row.error) {
            EXPECT_TRUE(result);
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, row.error);
        EXPECT_EQ(result.error().domain, "HDXErrorDomain");
    }
    HDXGraphConfig config;
    Value notADictionary("archive");
    auto result = config.initWithArchive(&notADictionary);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "archive not valid");
}

TEST(HDXGraphConfig, OptionalFieldsThatDoNotPassAreDroppedAndTheRestLoads)
{
    struct Row {
        const char* what;
        const char* key;
        Value value;
        bool kept;
        bool logged;
    };
    const Row rows[] = {
        {"an empty workgroup, silently", "workgroup", Value(""), false, false},
        {"a workgroup", "workgroup", Value("WG"), true, false},
        {"an output device", "workgroupPlayerReference", Value(kOutput), true, false},
        {"an input device", "workgroupPlayerReference", Value(R"({"i":true,"uid":"Mic"})"), false, true},
        {"the default output role", "workgroupPlayerReference", Value(R"({"dt":"d","i":false})"), false, true},
        {"a reference without a side", "workgroupPlayerReference", Value(R"({"uid":"Speakers"})"), false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Dictionary archive = validArchive();
        archive.set(row.key, row.value);
        Value value(archive);
        ZLLogCapture capture;
        HDXGraphConfig config;
        ASSERT_TRUE(config.initWithArchive(&value));
        bool kept = std::string(row.key) == "workgroup" ? config.workgroup().has_value()
                                                        : config.workgroupPlayerReference().has_value();
        EXPECT_EQ(kept, row.kept);
        EXPECT_EQ(capture.contains("Check failed: [[self class] isWorkgroupPlayerReferenceValid:str]"), row.logged);
        EXPECT_EQ(config.uid(), "G1");
    }
}

TEST(HDXGraphConfig, ArchiveSignatureAndCopyCarryWhatTheArchiveCarries)
{
    Dictionary archive = validArchive();
    archive.set("workgroup", "WG");
    archive.set("workgroupPlayerReference", kOutput);
    archive.set("owner", 812);
    Value value(archive);
    HDXGraphConfig config;
    ASSERT_TRUE(config.initWithArchive(&value));
    EXPECT_EQ(config.archive(), archive);
    ASSERT_TRUE(config.ownerProcessID());
    EXPECT_EQ(config.ownerProcessID()->integerValue(), 812);

    Dictionary otherOwner = archive;
    otherOwner.set("owner", 9);
    Value otherValue(otherOwner);
    HDXGraphConfig other;
    ASSERT_TRUE(other.initWithArchive(&otherValue));
    EXPECT_EQ(config.signature(), other.signature()) << "the owner is not part of the signature";
    other.setStarted(true);
    EXPECT_NE(config.signature(), other.signature());

    auto copy = config.copy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->archive(), archive);
    EXPECT_EQ(HDXGraphConfig().copy(), nullptr) << "a configuration whose archive would not load has no copy";
}

TEST(HDXGraphConfig, SettersRefuseInvalidValuesAndKeepTheOldOne)
{
    HDXGraphConfig config;
    ZLLogCapture capture;
    config.setName(Value("Mix"));
    config.setName(Value(7));
    EXPECT_EQ(config.name(), "Mix");
    Value empty("");
    config.setWorkgroup(&empty);
    EXPECT_FALSE(config.workgroup());
    Value input(R"({"i":true,"uid":"Mic"})");
    config.setWorkgroupPlayerReference(&input);
    EXPECT_FALSE(config.workgroupPlayerReference());
    EXPECT_EQ(capture.texts(),
        (std::vector<std::string> {
            "name not valid\n", "workgroup not valid\n", "workgroup player reference not valid\n"}));
}

TEST(HDXGraphConfig, ClassDispatchFindsRegisteredGraphClassesOnly)
{
    HDXGraphConfig::registerClass(RemoteGraphConfig::remoteClass());
    HDXGraphConfig::registerClass({"NotAGraph", nullptr, [] { return std::make_shared<HDXGraphConfig>(); }});
    struct Row {
        const char* what;
        Value archive;
        bool made;
        const char* logged;
    };
    Dictionary remote = validArchive();
    remote.set("class", "TestRemoteGraph");
    Dictionary unknown = validArchive();
    unknown.set("class", "Missing");
    Dictionary foreign = validArchive();
    foreign.set("class", "NotAGraph");
    const Row rows[] = {
        {"a registered subclass", Value(remote), true, nullptr},
        {"no dictionary", Value("x"), false, "archive not valid\n"},
        {"no class", Value(validArchive()), false, "class not valid\n"},
        {"an unknown class", Value(unknown), false, "class not available: Missing\n"},
        {"a class that is not a graph configuration", Value(foreign), false, "class not available: NotAGraph\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ZLLogCapture capture;
        auto made = HDXGraphConfig::allocFromArchive(&row.archive);
        EXPECT_EQ(made != nullptr, row.made);
        if (row.logged) {
            EXPECT_TRUE(capture.contains(row.logged));
        }
        if (made) {
            ASSERT_TRUE(made->initWithArchive(&row.archive));
            EXPECT_EQ(&made->instanceClass(), &RemoteGraphConfig::remoteClass());
            EXPECT_EQ(made->copy()->archive(), remote) << "a copy keeps its class";
        }
    }
}
