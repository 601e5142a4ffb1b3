// SystemCallsTests: the operating-system checks, file icons, the interface lock and the session state.
#include "MWAppController.h"
#include "MWFileRef.h"
#include "MWImageCenter.h"
#include "MWModifierKeys.h"
#include "MWOperatingSystem.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/AppKit/Event.h"
#include "platform/System/EventTap.h"
#include "platform/System/OperatingSystemVersion.h"

using platform::system::OperatingSystemVersion;

// Each check is a lower bound on the release, not a match: 26.0.1 passes the checks for 14, 15 and
// 26 and fails only the one for 27.
TEST(OperatingSystemSupports, ByRelease)
{
    struct Row {
        const char* version;
        bool supports14, supports15, supports26, supports27;
    };
    const Row rows[] = {
        {"13.6", false, false, false, false},
        {"14.7", true, false, false, false},
        {"15.0", true, true, false, false},
        {"26.0.1", true, true, true, false},
        {"27.0", true, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        // The release changes within one process, so the checks have to look it up on each call;
        // an answer remembered from the 13.6 row would fail the 14.7 row.
        OperatingSystemVersion::setCurrent(OperatingSystemVersion::fromString(row.version));
        EXPECT_EQ(MWOperatingSystemSupports1400(), row.supports14);
        EXPECT_EQ(MWOperatingSystemSupports1500(), row.supports15);
        EXPECT_EQ(MWOperatingSystemSupports2600(), row.supports26);
        EXPECT_EQ(MWOperatingSystemSupports2700(), row.supports27);
    }
}

TEST(ModifierKeys, EachKeyAnswersFromTheSessionStateAloneIgnoringOtherBits)
{
    using namespace platform::system;
    struct Row {
        const char* name;
        uint64_t sessionFlags;
        bool command, option, control, shift;
    };
    // The shift row adds two further bits, 0x2 and 0x10000, so a check that compared the whole
    // word with its flag would fail; each has to mask out its own bit. The last row shows that the
    // keys do not exclude one another.
    const Row rows[] = {
        {"nothing held", 0, false, false, false, false},
        {"command", kEventFlagCommand, true, false, false, false},
        {"option", kEventFlagOption, false, true, false, false},
        {"control", kEventFlagControl, false, false, true, false},
        {"shift with a device bit and caps lock", kEventFlagShift | 0x2 | 0x10000, false, false, false, true},
        {"all four", kEventFlagCommand | kEventFlagOption | kEventFlagControl | kEventFlagShift, true, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EventTaps::shared().setModifierFlags(row.sessionFlags);
        EXPECT_EQ(MWIsCommandDownEvenIfWeAreInBackground(), row.command);
        EXPECT_EQ(MWIsOptionDownEvenIfWeAreInBackground(), row.option);
        EXPECT_EQ(MWIsControlDownEvenIfWeAreInBackground(), row.control);
        EXPECT_EQ(MWIsShiftDownEvenIfWeAreInBackground(), row.shift);
    }
    // The event taps are shared by the process, so held keys would otherwise carry over into later
    // tests.
    EventTaps::shared().setModifierFlags(0);
}

// Two separate keyboard states are set against each other, first shift in the session only, then
// in the application only, so reading the wrong one fails in both halves.
TEST(ModifierKeys, ShiftDownReadsTheApplicationsKeyboardNotTheSessions)
{
    using platform::appkit::Pointer;
    platform::system::EventTaps::shared().setModifierFlags(platform::system::kEventFlagShift);
    Pointer::setModifierFlags(0);
    EXPECT_FALSE(MWIsShiftDown());
    platform::system::EventTaps::shared().setModifierFlags(0);
    // Option is held as well, so the answer has to come from the shift bit and not from the whole
    // value.
    Pointer::setModifierFlags(platform::appkit::kEventModifierFlagShift | platform::appkit::kEventModifierFlagOption);
    EXPECT_TRUE(MWIsShiftDown());
    Pointer::setModifierFlags(0);
}

TEST(ImageCenter, IconsOfFilesThatExist)
{
    MWImageCenter* center = MWImageCenter::sharedCenter();
    // The icon compares by value as a path and a size, with no pixels involved.
    EXPECT_EQ(center->fileIconForPath("/", 16), (MWImage{"/", 16}));
    EXPECT_EQ(center->fileIconForPath("/")->size, MWImageCenter::kDefaultIconSize);
    EXPECT_EQ(center->fileIconForPath("/no/such/file"), std::nullopt);
    // The path exists here, so it is the zero size alone that yields no icon.
    EXPECT_EQ(center->fileIconForPath("/", 0), std::nullopt);
}

TEST(FileRef, NoURLOrTypeForAMissingFile)
{
    // A path is accepted without the file being there; it is the URL and the type that come back
    // empty. The ASSERT guards the dereferences that follow.
    auto missing = MWFileRef::initWithPath("/no/such/file");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->fileURL(), std::nullopt);
    EXPECT_EQ(missing->uti(), std::nullopt);
    EXPECT_EQ(MWFileRef::initWithPath("/")->uti(), "public.folder");
    EXPECT_TRUE(MWFileRef::initWithPath("/")->fileURL());
}

TEST(FileRef, MadeFromFileURLsOfFilesThatAreThere)
{
    using platform::foundation::URL;
    EXPECT_TRUE(MWFileRef::initWithFileURL(URL::fileURL("/")));
    EXPECT_EQ(MWFileRef::initWithFileURL(URL::fileURL("/")).get()->path(), "/");
    // Unlike initWithPath, making a reference from a URL fails when the file is missing.
    EXPECT_FALSE(MWFileRef::initWithFileURL(URL::fileURL("/no/such/file")));
    EXPECT_FALSE(MWFileRef::initWithFileURL(*URL::fromString("https://example.com/")));
    // The file scheme is not enough: the path must also be absolute. The URL itself has to parse,
    // since the optional is dereferenced before the call.
    EXPECT_FALSE(MWFileRef::initWithFileURL(*URL::fromString("file:relative/path")));
}

TEST(FileRef, ConformsThroughTheTypeHierarchy)
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/marrow-types-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path root = pattern;
    std::filesystem::create_directories(root / "Player.app");
    std::filesystem::create_directories(root / "Widget.appex");
    std::filesystem::create_directories(root / "Folder");
    std::ofstream(root / "tool") << "#!/bin/sh\n";
    // The tool has a script's first line and execute permission, notes.txt has neither; the rows
    // below expect only the tool to count as executable.
    std::filesystem::permissions(root / "tool", std::filesystem::perms::owner_all);
    std::ofstream(root / "notes.txt") << "x";

    // One match in the list is enough: a plain tool conforms although the list also names
    // application bundles.
    const std::vector<std::string> application = {"com.apple.application", "public.executable",
        "com.apple.application-bundle", "com.apple.application-and-system-extension"};
    struct Row {
        const char* file;
        std::vector<std::string> types;
        bool conforms;
    };
    // An empty list matches nothing, even for a file that exists. A missing file has no type and
    // so conforms to none, while a folder is a public.folder yet not an application, unlike the
    // two bundles, which are directories too.
    const Row rows[] = {
        {"Player.app", application, true},
        {"Widget.appex", application, true},
        {"tool", application, true},
        {"Folder", application, false},
        {"notes.txt", application, false},
        {"missing", application, false},
        {"Player.app", {"public.directory"}, true},
        {"Widget.appex", {"com.apple.bundle"}, true},
        {"tool", {"public.data"}, true},
        {"notes.txt", {"public.item"}, true},
        {"notes.txt", {}, false},
        {"Folder", {"public.folder"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        auto ref = MWFileRef::initWithPath((root / row.file).string());
        // Holds for the missing row as well, because a reference made from a path does not need
        // the file.
        ASSERT_TRUE(ref);
        EXPECT_EQ(ref->conformsToUTIs(row.types), row.conforms);
    }
    std::filesystem::remove_all(root);
}

TEST(AppController, LocksTheInterfaceAndReportsTheSession)
{
    MWAppController* controller = MWAppController::sharedController();
    // The controller is shared by the process, so this needs an interface that nothing has locked
    // before.
    EXPECT_FALSE(controller->isUserInterfaceLocked());
    controller->lockUserInterface();
    EXPECT_TRUE(controller->isUserInterfaceLocked());
    // Locking the interface leaves the session active: the two states are independent, and only
    // MWSetActiveSession changes this one.
    EXPECT_TRUE(vlIsActiveSession());
    MWSetActiveSession(false);
    EXPECT_FALSE(vlIsActiveSession());
}
