// SystemCallsTests: the operating-system checks, file icons, the interface lock and the session state.
#include "MWAppController.h"
#include "MWFileRef.h"
#include "MWImageCenter.h"
#include "MWOperatingSystem.h"

#include <gtest/gtest.h>

#include "platform/System/OperatingSystemVersion.h"

using platform::system::OperatingSystemVersion;

TEST(OperatingSystemSupports, ByRelease)
{
    struct Row {
        const char* version;
        bool supports15, supports26, supports27;
    };
    const Row rows[] = {
        {"14.7", false, false, false},
        {"15.0", true, false, false},
        {"26.0.1", true, true, false},
        {"27.0", true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        OperatingSystemVersion::setCurrent(OperatingSystemVersion::fromString(row.version));
        EXPECT_EQ(MWOperatingSystemSupports1500(), row.supports15);
        EXPECT_EQ(MWOperatingSystemSupports2600(), row.supports26);
        EXPECT_EQ(MWOperatingSystemSupports2700(), row.supports27);
    }
}

TEST(ImageCenter, IconsOfFilesThatExist)
{
    MWImageCenter* center = MWImageCenter::sharedCenter();
    EXPECT_EQ(center->fileIconForPath("/", 16), (MWImage{"/", 16}));
    EXPECT_EQ(center->fileIconForPath("/")->size, MWImageCenter::kDefaultIconSize);
    EXPECT_EQ(center->fileIconForPath("/no/such/file"), std::nullopt);
    EXPECT_EQ(center->fileIconForPath("/", 0), std::nullopt);
}

TEST(FileRef, NoURLOrTypeForAMissingFile)
{
    auto missing = MWFileRef::initWithPath("/no/such/file");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->fileURL(), std::nullopt);
    EXPECT_EQ(missing->uti(), std::nullopt);
    EXPECT_EQ(MWFileRef::initWithPath("/")->uti(), "public.folder");
    EXPECT_TRUE(MWFileRef::initWithPath("/")->fileURL());
}

TEST(AppController, LocksTheInterfaceAndReportsTheSession)
{
    MWAppController* controller = MWAppController::sharedController();
    EXPECT_FALSE(controller->isUserInterfaceLocked());
    controller->lockUserInterface();
    EXPECT_TRUE(controller->isUserInterfaceLocked());
    EXPECT_TRUE(vlIsActiveSession());
    MWSetActiveSession(false);
    EXPECT_FALSE(vlIsActiveSession());
}
