// HDXProcessReferenceTests: canonical texts, equality with a hash that agrees, matching by pid, name and bundle, and the path cache.
#include "HDXProcessReference.h"
#include "HDXSource.h"
#include "ProcessTestSupport.h"

#include <gtest/gtest.h>

#include <unordered_set>

using platform::foundation::Value;
using platform::system::ProcessInfoTable;

namespace {

// Checks how process references are written as text, compared, matched against processes and
// resolved to paths. Most tests turn JSON text into a reference through parsed, which records a
// failure and goes on with an empty reference if the text is refused. Tests that match by pid,
// name or path first set up a ScriptedProcesses, since the answers depend on the names,
// applications and paths listed there. The tests on text, equality and validity need no process
// table.
HDXProcessReference parsed(std::string_view text)
{
    auto reference = HDXProcessReference::initWithString(text);
    EXPECT_TRUE(reference) << text;
    return reference ? *reference : HDXProcessReference::initWithAttributes({});
}

} // namespace

// Keys are written in alphabetical order whatever order they were given in, without spaces, and a
// slash is escaped: "a/b" becomes "a\/b". One set of attributes thus has one text.
TEST(HDXProcessReference, InitialisersWriteCanonicalTexts)
{
    struct Row {
        const char* name;
        // Empty when the initialiser refuses its input, as it does for an empty or null name, a
        // null bundle identifier, and a pid that is missing, 0 or -1.
        std::optional<HDXProcessReference> reference;
        const char* text;
    };
    const std::string missing;
    const Row rows[] = {
        {"bundle identifier", HDXProcessReference::initWithBundleID("com.apple.Safari"), R"({"bid":"com.apple.Safari","h":true})"},
        {"pid 501", HDXProcessReference::initWithProcessID(501), R"({"h":true,"pid":501})"},
        {"name with a slash", HDXProcessReference::initWithName("a/b"), R"({"h":true,"n":"a\/b"})"},
        {"every key", HDXProcessReference::initWithAttributes({{"pid", 7}, {"n", "x"}, {"launch", false}, {"h", false}, {"bid", "b"}}),
            R"({"bid":"b","h":false,"launch":false,"n":"x","pid":7})"},
        {"empty name", HDXProcessReference::initWithName(""), nullptr},
        {"no name", HDXProcessReference::initWithName(static_cast<const std::string*>(nullptr)), nullptr},
        {"no bundle identifier", HDXProcessReference::initWithBundleID(static_cast<const std::string*>(nullptr)), nullptr},
        {"pid 0", HDXProcessReference::initWithProcessID(0), nullptr},
        {"pid -1", HDXProcessReference::initWithProcessID(-1), nullptr},
        {"no pid", HDXProcessReference::initWithProcessID(std::nullopt), nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A null text marks a row that must give no reference. The assertion stops the test on a
        // mismatch, before the comparison below could read a null text.
        ASSERT_EQ(row.reference.has_value(), row.text != nullptr);
        if (row.reference) {
            EXPECT_EQ(row.reference->string(), row.text);
        }
    }
}

// Equality goes by certain keys and their values, not by the text. "launch" and unknown keys are
// left out, but "h" counts, so a reference with it differs from one without.
TEST(HDXProcessReference, EqualReferencesHashAlike)
{
    struct Row {
        const char* name;
        const char* a;
        const char* b;
        bool equal;
    };
    const Row rows[] = {
        {"spaces and key order", R"({"h":true,"pid":501})", R"({ "pid" : 501 , "h" : true })", true},
        {"launch takes no part", R"({"bid":"x","h":true})", R"({"bid":"x","h":true,"launch":true})", true},
        {"unknown keys take no part", R"({"n":"x"})", R"({"n":"x","zz":[1,2]})", true},
        {"true equals 1", R"({"h":true,"pid":5})", R"({"h":1,"pid":5})", true},
        {"a whole pid equals its double", R"({"pid":5})", R"({"pid":5.0})", true},
        {"h on one side only", R"({"bid":"x","h":true})", R"({"bid":"x"})", false},
        {"pids differ", R"({"h":true,"pid":5})", R"({"h":true,"pid":6})", false},
        {"a value under another key", R"({"n":"x"})", R"({"bid":"x"})", false},
        {"empty objects", "{}", "{}", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HDXProcessReference a = parsed(row.a);
        HDXProcessReference b = parsed(row.b);
        EXPECT_EQ(a.isEqual(b), row.equal);
        // Asked both ways round, because an extra key on one side could be noticed from that side
        // only.
        EXPECT_EQ(b.isEqual(a), row.equal);
        EXPECT_EQ(a.isEqual(std::string_view(row.b)), row.equal);
        if (row.equal) {
            // Needed for hashed tables. If {"pid":5} and {"pid":5.0} were equal but hashed apart,
            // a set could hold both as separate entries.
            EXPECT_EQ(a.hash(), b.hash());
            // Equal keys land on one entry of a hashed table.
            std::unordered_set<HDXProcessReference> set {a};
            EXPECT_TRUE(set.contains(b));
        }
    }
    // A reference with launch set to true reports that it is not launchable, and still equals the
    // text {"bid":"x"}, which has no such key.
    HDXProcessReference reference = parsed(R"({"bid":"x","launch":true})");
    EXPECT_TRUE(reference.isNotLaunchable());
    // Text that cannot be parsed and a null value are both simply unequal.
    EXPECT_FALSE(reference.isEqual(std::string_view("{x}")));
    EXPECT_FALSE(reference.isEqual(static_cast<const Value*>(nullptr)));
    Value text(R"({"bid":"x"})");
    EXPECT_TRUE(reference.isEqual(&text));
}

// Validity looks only at the text's outer braces. It does not promise that the text parses: "{x}"
// passes here, yet initWithString refuses it at the end of the test.
TEST(HDXProcessReference, ValidityIsTheBraceTest)
{
    struct Row {
        const char* name;
        std::optional<Value> value;
        bool valid;
    };
    const Row rows[] = {
        {"object text", Value("{}"), true},
        {"nonsense in braces", Value("{x}"), true},
        {"leading space", Value(" {}"), false},
        {"number", Value(3), false},
        {"nothing", std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HDXProcessReference::isProcessReferenceValid(row.value ? &*row.value : nullptr), row.valid);
    }
    Value good(platform::foundation::Array {"{}", "{x}"});
    // One element that is not a text makes the whole array invalid.
    Value bad(platform::foundation::Array {"{}", 1});
    // An empty array is valid, while a null pointer is not.
    Value empty(platform::foundation::Array {});
    EXPECT_TRUE(HDXProcessReference::areProcessReferencesValid(&good));
    EXPECT_FALSE(HDXProcessReference::areProcessReferencesValid(&bad));
    EXPECT_TRUE(HDXProcessReference::areProcessReferencesValid(&empty));
    EXPECT_FALSE(HDXProcessReference::areProcessReferencesValid(nullptr));
    EXPECT_FALSE(HDXProcessReference::initWithString("{x}"));
}

// The reference is tried by pid, then bundle identifier, then name, and the first that can be
// compared decides. A later key is not used to rescue a mismatch.
TEST(HDXProcessReference, MatchesPIDsByPIDThenBundleThenName)
{
    // Two Safari processes share a bundle identifier, so only the pid tells them apart. Pid 200
    // has no application row, which leaves its bundle identifier unknown.
    ScriptedProcesses processes(
        {
            {100, "Safari", "/Applications/Safari.app/Contents/MacOS/Safari", 1, std::nullopt},
            {101, "Safari", "/Applications/Safari.app/Contents/MacOS/Safari", 1, std::nullopt},
            {200, "com.apple.WebKit.WebContent", "/System/WebContent", 100, std::nullopt},
            {300, "helper", "/usr/bin/helper", 1, std::nullopt},
        },
        {application(100, "com.apple.Safari"), application(101, "com.apple.Safari")});
    struct Row {
        const char* name;
        const char* reference;
        pid_t pid;
        bool matches;
    };
    // Pid 101 fails against a reference to pid 100 although the bundle fits. Pid 200 falls through
    // to its name, cut to "com.apple.WebKi": the full name and that cut form match, while
    // "com.apple.WebK", one letter shorter, does not.
    const Row rows[] = {
        {"pid 0", R"({"pid":100})", 0, false},
        {"own pid", R"({"pid":100})", 100, true},
        {"pid wins over the bundle", R"({"bid":"com.apple.Safari","pid":100})", 101, false},
        {"bundle through the snapshot", R"({"bid":"com.apple.Safari"})", 101, true},
        {"bundle differs, the name is not asked", R"({"bid":"com.other","n":"Safari"})", 100, false},
        {"no bundle for the pid, then the name", R"({"bid":"com.apple.WebKit","n":"com.apple.WebKit.WebContent"})", 200, true},
        {"both names cut to fifteen", R"({"n":"com.apple.WebKit.WebContent"})", 200, true},
        {"a fifteen-character name", R"({"n":"com.apple.WebKi"})", 200, true},
        {"a fourteen-character name", R"({"n":"com.apple.WebK"})", 200, false},
        {"no name, no bundle", R"({"h":true})", 300, false},
        {"unknown pid", R"({"n":"helper"})", 999, false},
        {"pid 0 in the reference falls to the name", R"({"n":"helper","pid":0})", 300, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(parsed(row.reference).isMatchForPID(row.pid), row.matches);
    }
}

// Tests one argument against three questions in each row: is it the name, the bundle identifier,
// or the start of the bundle identifier.
TEST(HDXProcessReference, MatchesNamesAndBundles)
{
    ScriptedProcesses processes({{300, "helper", std::nullopt, 1, std::nullopt}}, {});
    const std::string helper = "helper";
    const std::string other = "other";
    const std::string prefix = "com.apple";
    struct Row {
        const char* name;
        const char* reference;
        // Null stands for a missing argument, which must match nothing.
        const std::string* argument;
        bool name_;
        bool bundle;
        bool bundlePrefix;
    };
    // With no name in the reference, or an empty one, the name is looked up through the pid, here
    // 300. A bundle identifier is not taken for a name: {"bid":"helper"} fails the name question
    // and passes both bundle questions.
    const Row rows[] = {
        {"by name", R"({"n":"helper"})", &helper, true, false, false},
        {"no argument", R"({"n":"helper"})", nullptr, false, false, false},
        {"by the pid's current name", R"({"pid":300})", &helper, true, false, false},
        {"an empty name falls to the pid", R"({"n":"","pid":300})", &helper, true, false, false},
        {"neither name nor pid", R"({"bid":"helper"})", &helper, false, true, true},
        {"other name", R"({"n":"helper"})", &other, false, false, false},
        {"bundle prefix", R"({"bid":"com.apple.Music"})", &prefix, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HDXProcessReference reference = parsed(row.reference);
        EXPECT_EQ(reference.isMatchForName(row.argument), row.name_);
        EXPECT_EQ(reference.isMatchForBundleID(row.argument), row.bundle);
        EXPECT_EQ(reference.isMatchForBundleIDPrefix(row.argument), row.bundlePrefix);
    }
}

// Asks HDXSource whether its references stand for FaceTime. A reference that has only a pid must
// be resolved through the process table, so 700 counts and 701 does not.
TEST(HDXProcessReference, SourcesMatchTheirReferencesByTheReferencesOwnRules)
{
    ScriptedProcesses processes({{700, "FaceTime", std::nullopt, 1, std::nullopt}, {701, "Music", std::nullopt, 1, std::nullopt}}, {});
    struct Row {
        const char* name;
        const char* reference;
        bool faceTime;
    };
    const Row rows[] = {
        {"the bundle identifier", R"({"bid":"com.apple.FaceTime","h":true})", true},
        {"the name", R"({"h":true,"n":"FaceTime"})", true},
        {"only a pid, whose process is FaceTime", R"({"pid":700})", true},
        {"only a pid, whose process is another", R"({"pid":701})", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::foundation::Array references;
        references.append(Value(row.reference));
        Value value(references);
        HDXSource source;
        source.setProcessReferences(&value);
        EXPECT_EQ(source.isFaceTime(), row.faceTime);
    }
}

// Reads each reference's path twice and changes the executable paths in between. The second answer
// tells whether the first was kept: the original path means it was, "/moved" means it was read
// again.
TEST(HDXProcessReference, CachesOnlySystemPaths)
{
    ScriptedProcesses processes(
        {
            {100, "Safari", "/Applications/Safari.app/Contents/MacOS/Safari", 1, std::nullopt},
            {300, "coreaudiod", "/usr/sbin/coreaudiod", 1, std::nullopt},
            {400, "corespeechd", "/System/corespeechd", 1, std::nullopt},
            {500, "blank", "", 1, std::nullopt},
        },
        {application(100, "com.apple.Safari")});
    struct Row {
        const char* name;
        const char* reference;
        std::optional<std::string> first;
        std::optional<std::string> afterMove;   // once the process's executable path changed
    };
    // Paths under /usr/sbin and /System are kept, the one under /Applications is not. An empty
    // path gives no value and is not kept either, so pid 500 shows "/moved" on the second read.
    // The process corespeechd is in the table but is found only by pid.
    const Row rows[] = {
        {"application paths are read every time", R"({"bid":"com.apple.Safari"})",
            "/Applications/Safari.app/Contents/MacOS/Safari", "/moved"},
        {"system paths are cached", R"({"n":"coreaudiod"})", "/usr/sbin/coreaudiod", "/usr/sbin/coreaudiod"},
        {"known daemons are not looked up by name", R"({"n":"corespeechd"})", std::nullopt, std::nullopt},
        {"by pid", R"({"pid":400})", "/System/corespeechd", "/System/corespeechd"},
        {"an empty path is none", R"({"pid":500})", std::nullopt, "/moved"},
        {"nothing to go by", R"({"h":true})", std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HDXProcessReference reference = parsed(row.reference);
        EXPECT_EQ(reference.path(), row.first);
        // Moves the four processes at once but keeps their names, so a lookup by name still finds
        // its process and only the path differs.
        for (pid_t pid : {100, 300, 400, 500})
            processes.table->add({pid, *processes.table->name(pid), "/moved", 1, std::nullopt});
        EXPECT_EQ(reference.path(), row.afterMove);
        // Puts the original paths back, because the next row expects them on its first read.
        processes.table->add({100, "Safari", "/Applications/Safari.app/Contents/MacOS/Safari", 1, std::nullopt});
        processes.table->add({300, "coreaudiod", "/usr/sbin/coreaudiod", 1, std::nullopt});
        processes.table->add({400, "corespeechd", "/System/corespeechd", 1, std::nullopt});
        processes.table->add({500, "blank", "", 1, std::nullopt});
    }
}
