// NamedImagesTests: images found by name among the main bundle's resources, read afresh on each call.
#include "platform/AppKit/NamedImages.h"

#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/testing/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace platform::appkit;
using platform::foundation::Bundle;
using platform::graphics::Bitmap;

namespace {

class NamedImagesInABundle : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With an empty path the folders below would be relative and be created in the working
        // directory; the assertion stops the set-up first.
        ASSERT_FALSE(m_scratch.path().empty());
        std::filesystem::create_directories(resources());
        Bundle::setMainBundlePath(m_scratch.path());
    }
    // The path is set for the whole process, so it is taken back after each test.
    void TearDown() override { Bundle::setMainBundlePath(std::nullopt); }
    std::filesystem::path resources() const { return m_scratch.path() / "Contents" / "Resources"; }
    void writeSquare(const std::string& name, int side)
    {
        auto bitmap = Bitmap::create(side, side);
        ASSERT_TRUE(bitmap);
        ASSERT_TRUE(bitmap->writePNG(resources() / (name + ".png")));
    }

    platform::foundation::testing::ScratchFolder m_scratch {"named-images"};
};

} // namespace

TEST_F(NamedImagesInABundle, FindsAPNGByItsNameOnceItIsThere)
{
    // Asked before the file exists, so a lookup that remembered its miss would fail the next one.
    EXPECT_FALSE(NamedImages::imageNamed("favorite"));
    writeSquare("favorite", 12);
    auto image = NamedImages::imageNamed("favorite");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 12);
    EXPECT_FALSE(image->isTemplate()) << "the caller marks templates";
    image->setTemplate(true);
    EXPECT_FALSE(NamedImages::imageNamed("favorite")->isTemplate()) << "each call gives a new image";
}

TEST_F(NamedImagesInABundle, FindsNothingForNamesThatAreNoPNGResource)
{
    writeSquare("chevron", 8);
    std::ofstream(resources() / "broken.png") << "not an image";
    // "../Resources/chevron" would lead to the real file if simply joined to the folder,
    // "chevron.png" would need a file with the ending twice, and "Chevron" differs in case alone,
    // which some file systems ignore.
    for (const char* name : {"", "broken", "../Resources/chevron", "chevron.png", "Chevron"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(NamedImages::imageNamed(name));
    }
}
