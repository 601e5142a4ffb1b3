// KSAudiodServiceConfigTests: the service configuration's archive, its read order and error texts, defaults and setters.
#include "KSAudiodServiceConfig.h"

#include "ZLDebug.h"
#include "ZLLogCapture.h"

#include "platform/Foundation/Array.h"

#include <gtest/gtest.h>

#include <functional>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

Dictionary minimalArchive()
{
    return Dictionary {{"label", "a"}, {"program", ""}};
}

} // namespace

TEST(KSAudiodServiceConfig, ReadsArchivesInOrderAndNamesTheFirstBadSetting)
{
    struct Row {
        const char* what;
        std::function<void(Dictionary&)> change;
        const char* error; // nullptr: it reads
    };
    const Row rows[] = {
        {"a one-letter label and an empty program", [](Dictionary&) { }, nullptr},
        {"no label", [](Dictionary& a) { a.remove("label"); }, "label not valid"},
        {"an empty label", [](Dictionary& a) { a.set("label", ""); }, "label not valid"},
        {"label and program both bad: the label comes first",
            [](Dictionary& a) {
                a.set("label", 1);
                a.set("program", 2);
            },
            "label not valid"},
        {"no program", [](Dictionary& a) { a.remove("program"); }, "program not valid"},
        {"bad environment before a bad label",
            [](Dictionary& a) {
                a.set("environment-variables", Dictionary {{"HOME", 1}});
                a.remove("label");
            },
            "environment variables not valid"},
        {"an empty environment", [](Dictionary& a) { a.set("environment-variables", Dictionary {}); }, nullptr},
        {"keep alive as text", [](Dictionary& a) { a.set("keep-alive", "yes"); }, "keep alive not valid"},
        {"Wirefold version before the program",
            [](Dictionary& a) {
                a.set("wirefold-version", "2");
                a.remove("program");
            },
            "Wirefold version not valid"},
        {"an empty argument", [](Dictionary& a) { a.set("program-arguments", Array {"-v", ""}); },
            "program arguments not valid"},
        {"no arguments", [](Dictionary& a) { a.set("program-arguments", Array {}); }, nullptr},
        {"run at load as text", [](Dictionary& a) { a.set("run-at-load", "no"); }, "run at load not valid"},
        {"a negative interval", [](Dictionary& a) { a.set("start-interval", -1); }, "start interval not valid"},
        {"a zero interval", [](Dictionary& a) { a.set("start-interval", 0); }, nullptr},
        {"an unknown key", [](Dictionary& a) { a.set("shell", "/bin/sh -c"); }, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Dictionary archive = minimalArchive();
        row.change(archive);
        Value value(archive);
        auto config = KSAudiodServiceConfig::initWithArchive(&value);
        if (row.error) {
            ASSERT_FALSE(config);
            EXPECT_EQ(config.error().message, row.error);
            EXPECT_EQ(config.error().domain, "HDXErrorDomain");
        } else {
            ASSERT_TRUE(config) << config.error().message;
        }
    }
    Value notADictionary(Array {});
    EXPECT_EQ(KSAudiodServiceConfig::initWithArchive(&notADictionary).error().message, "archive not valid");
    EXPECT_EQ(KSAudiodServiceConfig::initWithArchive(nullptr).error().message, "archive not valid");
}

TEST(KSAudiodServiceConfig, ArchivesExactlyTheSettingsThatAreSet)
{
    Value minimal(minimalArchive());
    auto config = KSAudiodServiceConfig::initWithArchive(&minimal);
    ASSERT_TRUE(config);
    EXPECT_EQ(Value(config->archive()), minimal);

    KSAudiodServiceConfig full;
    full.setLabel("com.velmora.host");
    full.setProgram("/usr/libexec/host");
    full.setProgramArguments({"--serve", "x y"});
    full.setEnvironmentVariables({{"LANG", "C"}});
    full.setKeepAlive(true);
    full.setRunAtLoad(false);
    full.setStartInterval(2.5);
    Value version(3);
    full.setWirefoldVersion(&version);
    Dictionary archive = full.archive();
    EXPECT_EQ(archive.size(), 8u);
    EXPECT_TRUE(archive.find("keep-alive")->isBoolean());
    auto copy = full.copy();
    ASSERT_TRUE(copy);
    EXPECT_EQ(Value(copy->archive()), Value(archive));
    EXPECT_EQ(copy->signature(), full.signature());
    EXPECT_EQ(copy->programArguments(), (std::vector<std::string> {"--serve", "x y"}));

    full.setStartInterval(3.0);
    EXPECT_NE(full.signature(), copy->signature());

    KSAudiodServiceConfig withoutProgram;
    withoutProgram.setLabel("a");
    EXPECT_EQ(withoutProgram.copy().error().message, "program not valid");
}

TEST(KSAudiodServiceConfig, UnsetSettingsAnswerTheirDefaults)
{
    KSAudiodServiceConfig config;
    EXPECT_EQ(config.label(), "");
    EXPECT_EQ(config.program(), "");
    EXPECT_TRUE(config.programArguments().empty());
    EXPECT_TRUE(config.environmentVariables().empty());
    EXPECT_FALSE(config.keepAlive());
    EXPECT_FALSE(config.runAtLoad());
    EXPECT_EQ(config.startInterval(), 0);
    EXPECT_FALSE(config.wirefoldVersion());
    EXPECT_TRUE(config.archive().empty());
}

TEST(KSAudiodServiceConfig, SettersKeepTheOldValueOnRefusalAndLogWhy)
{
    KSAudiodServiceConfig config;
    config.setLabel("kept");
    config.setStartInterval(4);
    config.setProgramArguments({"-a"});
    Value number(7);
    Value text("seven");
    struct Row {
        const char* what;
        std::function<void()> set;
        const char* logged;
    };
    const Row rows[] = {
        {"a negative interval", [&] { config.setStartInterval(-1); }, "start interval not valid\n"},
        {"an empty label", [&] { config.setLabel(""); }, "label not valid\n"},
        {"a label that is a number", [&] { config.setLabel(&number); }, "label not valid\n"},
        {"a program that is a number", [&] { config.setProgram(&number); }, "program not valid\n"},
        {"an empty argument", [&] { config.setProgramArguments({"-b", ""}); }, "program arguments not valid\n"},
        {"an environment value that is a number",
            [&] {
                Value environment(Dictionary {{"A", 1}});
                config.setEnvironmentVariables(&environment);
            },
            "environment variables not valid\n"},
        {"a Wirefold version as text", [&] { config.setWirefoldVersion(&text); }, "Wirefold version not valid\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ZLLogCapture capture;
        row.set();
        ASSERT_EQ(capture.records().size(), 1u);
        EXPECT_EQ(capture.records()[0].level, ZLLogLevelError);
        EXPECT_EQ(capture.records()[0].text, row.logged);
    }
    EXPECT_EQ(config.label(), "kept");
    EXPECT_EQ(config.startInterval(), 4);
    EXPECT_EQ(config.programArguments(), std::vector<std::string> {"-a"});

    // nil unsets where the rule admits it.
    config.setProgramArguments(nullptr);
    config.setWirefoldVersion(&number);
    config.setWirefoldVersion(nullptr);
    EXPECT_FALSE(config.archive().contains("program-arguments"));
    EXPECT_FALSE(config.archive().contains("wirefold-version"));
}
