// QXMarkupAssetImagesTests: template images registered once per name, missing ones skipped until they exist, and names registered elsewhere left alone.
#include "QXMarkupAssetImages.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "QXAssets.h"

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/testing/ScratchFolder.h"

using platform::foundation::Bundle;
using platform::graphics::Bitmap;
using platform::graphics::Image;

namespace {

// Gives each test a scratch folder as the main bundle, so that images can be present or missing at
// will. The record of added images is shared by all tests in the process, so each test uses names
// of its own.
class TemplateImagesInABundle : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With an empty path, the folders would be made relative to the working directory.
        ASSERT_FALSE(m_scratch.path().empty());
        std::filesystem::create_directories(resources());
        Bundle::setMainBundlePath(m_scratch.path());
    }
    // Undone after each test, so that the main bundle doesn't keep pointing at the test's folder.
    void TearDown() override { Bundle::setMainBundlePath(std::nullopt); }
    std::filesystem::path resources() const { return m_scratch.path() / "Contents" / "Resources"; }
    void writeImage(const std::string& name)
    {
        auto bitmap = Bitmap::create(4, 4);
        ASSERT_TRUE(bitmap);
        ASSERT_TRUE(bitmap->writePNG(resources() / (name + ".png")));
    }
    // Counts the calls under a name, so a second registration shows even if it replaced the first.
    static size_t registrations(const std::string& name)
    {
        auto calls = QXAssets::addedImageCalls();
        return size_t(std::count(calls.begin(), calls.end(), name));
    }

    platform::foundation::testing::ScratchFolder m_scratch {"template-images"};
};

} // namespace

TEST_F(TemplateImagesInABundle, RegistersEachNameOnceAcrossCallsAsATemplate)
{
    // Earlier tests may have added images, so the total is compared with this starting count.
    const size_t before = QXAssets::addedImageCalls().size();
    writeImage("star");
    writeImage("arrow");
    registerTemplateImages({"star", "star", "arrow"});
    registerTemplateImages({"star"});
    EXPECT_EQ(registrations("star"), 1u);
    EXPECT_EQ(registrations("arrow"), 1u);
    ASSERT_TRUE(QXAssets::addedImageNamed("star"));
    EXPECT_TRUE(QXAssets::addedImageNamed("star")->isTemplate());
    EXPECT_TRUE(registeredAssetNames().contains("arrow"));
    registerTemplateImages({});
    // Four names were passed in, star three times and arrow once, yet just two calls were added.
    EXPECT_EQ(QXAssets::addedImageCalls().size(), before + 2);
}

TEST_F(TemplateImagesInABundle, SkipsAMissingImageUntilItExists)
{
    registerTemplateImages({"later"});
    EXPECT_EQ(registrations("later"), 0u);
    // The miss must not be remembered, or the second attempt below would be skipped.
    EXPECT_FALSE(registeredAssetNames().contains("later"));
    writeImage("later");
    registerTemplateImages({"later"});
    EXPECT_EQ(registrations("later"), 1u);
    EXPECT_TRUE(registeredAssetNames().contains("later"));
}

TEST_F(TemplateImagesInABundle, LeavesANameRegisteredElsewhereAlone)
{
    // Another part of the application registered its own image under the name first.
    auto theirs = Bitmap::create(2, 2);
    ASSERT_TRUE(theirs);
    const Image other = Image::bitmap(std::make_shared<const Bitmap>(std::move(theirs).value()));
    QXAssets::addImage(other, "badge");
    // The image was added directly, so its name is entered by hand to mark it as taken.
    registeredAssetNames().insert("badge");

    // The file exists, so a missing image can't be the reason for the skip.
    writeImage("badge");
    registerTemplateImages({"badge"});
    // The one call counted is the test's own.
    EXPECT_EQ(registrations("badge"), 1u);
    EXPECT_EQ(QXAssets::addedImageNamed("badge"), other);
}
