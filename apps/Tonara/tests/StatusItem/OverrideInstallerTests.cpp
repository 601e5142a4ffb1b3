// OverrideInstallerTests: each adopter installed once per process, adopters of other images only inside a preview
// host, and an exchange naming a member the class lacks leaving the class as it was.
#include "TNSwizzleScan.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/ObjectRuntime/MemberTable.h"

namespace {

using platform::runtime::ClassRegistry;
using platform::runtime::Implementation;
using platform::runtime::MemberTable;

// Whole names are compared, so a name that merely begins with another does not count.
bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Registrations last as long as the process, so the names are this test's own. The adopters
// capture its counters by reference and must therefore have run before it returns; being installed
// once, they are not called again by a later run.
TEST(OverrideInstaller, EachAdopterIsInstalledOncePerProcess)
{
    int first = 0;
    int later = 0;
    registerSwizzlingCategory("NSView(InstallerTestFirst)", [&] { ++first; });
    installOverrideCategories();
    installOverrideCategories();
    EXPECT_EQ(first, 1);
    // One registered after start-up comes in with the next run, once as well.
    registerSwizzlingCategory("NSView(InstallerTestLater)", [&] { ++later; });
    // The numbers tell the outcomes apart: 1 if the second registration is ignored, 100 if it
    // replaced the first, 101 if both ran.
    registerSwizzlingCategory("NSView(InstallerTestLater)", [&] { later += 100; });   // a name counts once
    installOverrideCategories();
    installOverrideCategories();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(later, 1);
}

TEST(OverrideInstaller, AdoptersOfOtherImagesCountOnlyInAPreviewHost)
{
    // Without a third argument an adopter belongs to the own image. The two differ in that alone,
    // so it decides the one answer that changes with the flag.
    registerSwizzlingCategory("NSView(InstallerTestOwnImage)", [] {});
    registerSwizzlingCategory("NSView(InstallerTestOtherImage)", [] {}, OverrideImage::Other);
    const auto application = classesAdoptingOverrideProtocol(false);
    const auto preview = classesAdoptingOverrideProtocol(true);
    EXPECT_TRUE(contains(application, "NSView(InstallerTestOwnImage)"));
    EXPECT_FALSE(contains(application, "NSView(InstallerTestOtherImage)"));
    EXPECT_TRUE(contains(preview, "NSView(InstallerTestOwnImage)"));
    EXPECT_TRUE(contains(preview, "NSView(InstallerTestOtherImage)"));
}

// The implementations are compared by identity and never called; their results, 1 and 2, merely
// tell them apart for a reader.
TEST(OverrideInstaller, AnExchangeNamingAMissingMemberLeavesTheClassAlone)
{
    auto cls = ClassRegistry::declareClass("InstallerTestStatusItem", "NSObject");
    auto update = Implementation::make<int()>([] { return 1; });
    auto replacement = Implementation::make<int()>([] { return 2; });
    MemberTable::define(*cls, "_updateReplicants", update);
    // The second name is not defined, so the exchange must be refused as a whole: the first member
    // keeps its implementation, and the missing name is not added as a side effect.
    EXPECT_FALSE(swizzleInstanceMethods(*cls, "_updateReplicants", "vlUpdateReplicantMissing"));
    EXPECT_EQ(MemberTable::implementation(*cls, "_updateReplicants"), update);
    EXPECT_FALSE(MemberTable::defines(*cls, "vlUpdateReplicantMissing"));

    // With both members defined the same exchange succeeds and goes both ways, so the earlier
    // implementation stays reachable under the replacement's name.
    MemberTable::define(*cls, "vlUpdateReplicant", replacement);
    EXPECT_TRUE(swizzleInstanceMethods(*cls, "_updateReplicants", "vlUpdateReplicant"));
    EXPECT_EQ(MemberTable::implementation(*cls, "_updateReplicants"), replacement);
    EXPECT_EQ(MemberTable::implementation(*cls, "vlUpdateReplicant"), update);
}

} // namespace
