// FarunitScannerTests: the scanner's records, its name split, its argument and the executable's archive.
#include "FarunitScannerRecords.h"

#include "platform/AudioToolbox/ComponentRegistrar.h"
#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/Foundation/KeyedUnarchiver.h"
#include "platform/System/testing/ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using platform::foundation::Value;

TEST(FarunitScanner, NamesSplitAtTheColons)
{
    struct Row { const char* name; std::optional<std::string> fullName; const char* vendor; const char* unit; };
    const Row rows[] = {
        {"vendor and name", "Maker: Plug", "Maker", "Plug"},
        {"no colon", "  Solo  ", "Unknown Vendor", "Solo"},
        {"three pieces keep the first and last", "A: B: C", "A", "C"},
        {"a single colon", ":", "", ""},
        {"no name", std::nullopt, "Unknown Vendor", "Unknown Unit"},
        {"tabs are trimmed, line breaks are not", "\tMaker\t:\nPlug ", "Maker", "\nPlug"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto [vendor, unit] = FarunitScannerSplitName(row.fullName);
        EXPECT_EQ(vendor, row.vendor);
        EXPECT_EQ(unit, row.unit);
    }
}

TEST(FarunitScanner, TheRegistrarArgumentMatchesExactlyAnywhere)
{
    struct Row { std::vector<std::string> arguments; bool kill; };
    const Row rows[] = {
        {{"FarunitScanner"}, false},
        {{"FarunitScanner", "--kill-registrar"}, true},
        {{"FarunitScanner", "x", "--kill-registrar", "y"}, true},
        {{"--kill-registrar"}, true},
        {{"FarunitScanner", "--kill-registrar=1"}, false},
        {{"FarunitScanner", "--Kill-Registrar"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        EXPECT_EQ(FarunitScannerWantsRegistrarKill(row.arguments), row.kill);
    }
}

TEST(FarunitScanner, OneRecordPerReadableComponentInRegistryOrder)
{
    using platform::audiotoolbox::ComponentRecord;
    auto registry = platform::audiotoolbox::ComponentRegistry::create({.builtInUnits = false, .lv2Plugins = false, .lv2Path = {}});
    auto add = [&](AudioComponentDescription description, std::optional<std::string> name, OSStatus descriptionFault = 0,
                   OSStatus nameFault = 0) {
        ComponentRecord record;
        record.description = description;
        record.name = std::move(name);
        record.faults.description = descriptionFault;
        record.faults.name = nameFault;
        registry->registerComponent(record);
    };
    add({kFourCC("aufx"), kFourCC("wxyz"), kFourCC("Abcd"), 0, 0}, "Abcd: Effect");
    add({kFourCC("aufx"), kFourCC("unrd"), kFourCC("Abcd"), 0, 0}, "Abcd: Unreadable", kAudio_ParamError);
    add({kFourCC("aumu"), kFourCC("ins1"), kFourCC("Abcd"), kAudioComponentFlag_IsV3AudioUnit, 0}, "Abcd: Synth");
    add({kFourCC("auou"), 0x61620000, kFourCC("Zero"), 0, 0}, "no vendor here");
    add({kFourCC("aufc"), kFourCC("conv"), kFourCC("Abcd"), 0, 0}, "Abcd: Converter", 0, kAudio_ParamError);
    platform::audiotoolbox::ComponentRegistry::setCurrent(registry);
    Value records = FarunitScannerRecords();
    platform::audiotoolbox::ComponentRegistry::setCurrent(nullptr);

    struct Expected { const char* uid; const char* vendor; const char* name; bool isV3; };
    const Expected expected[] = {
        {"aufx.Abcd.wxyz", "Abcd", "Effect", false},
        {"aumu.Abcd.ins1", "Abcd", "Synth", true},
        {"auou.Zero.ab", "Unknown Vendor", "no vendor here", false},
        {"aufc.Abcd.conv", "Unknown Vendor", "Unknown Unit", false},
    };
    ASSERT_EQ(records.count(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].uid);
        const Value& record = *records.at(i);
        EXPECT_EQ(record.count(), 4u);
        EXPECT_EQ(*record.find("uid")->string(), expected[i].uid);
        EXPECT_EQ(*record.find("vendor")->string(), expected[i].vendor);
        EXPECT_EQ(*record.find("name")->string(), expected[i].name);
        EXPECT_EQ(record.find("isV3")->boolean(), std::optional<bool>(expected[i].isV3));
    }
}

TEST(FarunitScanner, TheExecutableWritesOneArchiveAndEndsTheStandInRegistrar)
{
    std::filesystem::path scratch = std::filesystem::temp_directory_path() / ("scanner-test." + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch / "lv2");
    std::filesystem::path log = scratch / "registrar.log";
    struct Row { const char* name; std::vector<std::string> arguments; size_t registrarLines; };
    const Row rows[] = {
        {"plain", {}, 0},
        {"with the registrar kill", {"--kill-registrar"}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(log);
        platform::system::testing::ProgramRun run;
        run.arguments = row.arguments;
        run.environment = {"LV2_PATH=" + (scratch / "lv2").string(), "TONARA_AU_REGISTRAR_LOG=" + log.string()};
        auto result = platform::system::testing::runProgram(FARUNIT_SCANNER_PROGRAM, run);
        EXPECT_EQ(result.status, 0) << result.errors;
        auto root = platform::foundation::KeyedUnarchiver::unarchivedValue(
            std::span(reinterpret_cast<const uint8_t*>(result.output.data()), result.output.size()),
            {"NSArray", "NSDictionary", "NSString", "NSNumber"});
        ASSERT_TRUE(root.ok());
        ASSERT_TRUE(root.value().isArray());
        EXPECT_EQ(*root.value().at(0)->find("uid")->string(), "aufx.TnTs.gain");
        EXPECT_EQ(*root.value().at(0)->find("vendor")->string(), "Tonara Tests");
        size_t lines = 0;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            ++lines;
        EXPECT_EQ(lines, row.registrarLines);
    }
    std::filesystem::remove_all(scratch);
}
