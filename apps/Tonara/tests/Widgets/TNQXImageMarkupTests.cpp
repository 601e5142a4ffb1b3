// TNQXImageMarkupTests: an asset image registered once per name and not at all when its bundle lacks it;
// which image cells dim outside the key window (uncoloured assets, template images of the template painter)
// and which do not; the image fraction written only when it is not 1.
#include "TNQXImageMarkup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "QXAssets.h"
#include "QXMarkupAssetImages.h"
#include "QXMarkupPrinter.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/testing/ScratchFolder.h"

using platform::foundation::Bundle;

namespace {

// Gives the printed form of a value, or the bare word absent when the key is missing, so one
// string comparison checks both presence and content. Printed strings keep their quotation marks,
// which is why string expectations below are raw literals such as R"("statusIcon")", and a string
// value "absent" could not be mistaken for a missing key.
std::string keyText(const MarkupDictionary& dictionary, const char* key)
{
    const MarkupValue* value = dictionary.find(key);
    return value ? QXMarkupPrinter::valueText(*value) : "absent";
}

// Returns a copy, and an empty dictionary when the node has no painter or the attribute is not a
// dictionary. A lookup through keyText then reads absent and fails as an ordinary expectation
// instead of dereferencing null.
MarkupDictionary forePainter(const QXMarkupNode& node)
{
    const MarkupValue* value = node.attributes.find("qxForePainter");
    return value && value->dictionary() ? *value->dictionary() : MarkupDictionary {};
}

// Counts exact matches in the recorded calls. The record is not cleared here, so a test that
// expects an exact count needs an image name that nothing else in the process registers.
size_t registrationsOf(const std::string& name)
{
    const auto calls = QXAssets::addedImageCalls();
    return size_t(std::count(calls.begin(), calls.end(), name));
}

} // namespace

TEST(TNQXImageMarkup, AnAssetImageIsRegisteredOnceAndOnlyWhenItsBundleHasIt)
{
    platform::foundation::testing::ScratchFolder folder("image-markup");
    // The picture must lie in Contents/Resources under the folder given to Bundle::atPath; its
    // file name without the extension is the asset name asked for below.
    const std::filesystem::path resources = folder.path() / "Contents" / "Resources";
    std::filesystem::create_directories(resources);
    auto bitmap = platform::graphics::Bitmap::create(4, 4);
    ASSERT_TRUE(bitmap.ok());
    ASSERT_TRUE(bitmap->writePNG(resources / "tn.test.star.png"));
    auto bundle = Bundle::atPath(folder.path());
    ASSERT_TRUE(bundle.ok());

    // Two calls with the same arguments: the second must skip the registration and still build an
    // equal node, so the markup does not depend on which call came first.
    const QXMarkupNode first = TNQXImageMarkup::makeAssetImageMarkup("tn.test.star", std::nullopt, **bundle);
    const QXMarkupNode again = TNQXImageMarkup::makeAssetImageMarkup("tn.test.star", std::nullopt, **bundle);
    EXPECT_EQ(first, again);
    EXPECT_EQ(registrationsOf("tn.test.star"), 1u) << "one registration per name";
    EXPECT_TRUE(registeredAssetNames().contains("tn.test.star"));

    // The name has no file in the bundle. The node is still built in full, and only the
    // registration is left out.
    const QXMarkupNode missing
        = TNQXImageMarkup::makeAssetImageMarkup("tn.test.absent", std::nullopt, **bundle);
    EXPECT_EQ(registrationsOf("tn.test.absent"), 0u);
    EXPECT_FALSE(registeredAssetNames().contains("tn.test.absent"));
    EXPECT_EQ(keyText(forePainter(missing), "qxImage"), R"("tn.test.absent")")
        << "the painter still names it";
    EXPECT_EQ(missing.generatedNameStem, "image");
    EXPECT_EQ(keyText(missing.attributes, "axIsIgnored"), "true");
    EXPECT_EQ(keyText(missing.attributes, "qxDisableOnNil"), "false");
}

TEST(TNQXImageMarkup, UncolouredAssetsAndTemplatePainterImagesDimOutsideTheKeyWindow)
{
    // The shared pointer is kept in a local so that the reference taken from it stays valid while
    // the rows are built.
    const std::shared_ptr<const Bundle> main = Bundle::mainBundle();
    const Bundle& bundle = *main;
    const QXMarkupColor accent = QXMarkupColor::catalog("AccentColor");
    struct Row {
        const char* name;
        QXMarkupNode node;
        const char* dimKey; // The opacity key that halves, or none.
        bool locked;
    };
    // The order matters: the checks after the loop pick the last row by its index, 4. A row
    // inserted before it would make them read another image.
    const Row rows[] = {
        {"an asset without a colour", TNQXImageMarkup::makeAssetImageMarkup("gear", std::nullopt, bundle),
            "qxAlpha", false},
        {"an asset in a colour", TNQXImageMarkup::makeAssetImageMarkup("gear", accent, bundle), nullptr,
            true},
        {"a template image",
            TNQXImageMarkup::makeTemplateImageMarkup(
                "iconImage", std::nullopt, false, TNQXImageMarkup::kTemplateImagePainter, 1),
            "qxArtworkAlpha", false},
        {"a coloured template image",
            TNQXImageMarkup::makeTemplateImageMarkup(
                "iconImage", accent, false, TNQXImageMarkup::kTemplateImagePainter, 1),
            "qxArtworkAlpha", true},
        {"another painter's image",
            TNQXImageMarkup::makeTemplateImageMarkup("statusIcon", std::nullopt, true, "QXImagePainter", 1),
            nullptr, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Kept in a local because keyWindow points into it; calling find on the temporary would
        // leave that pointer dangling.
        const MarkupDictionary painter = forePainter(row.node);
        const MarkupValue* keyWindow = painter.find("keyWindow");
        if (row.dimKey) {
            EXPECT_EQ(keyText(painter, row.dimKey), "50.0");
            // A fatal check, since the next line dereferences both the value and its dictionary.
            // The base value is 50 and the nested keyWindow dictionary raises the same key to 100.
            ASSERT_TRUE(keyWindow && keyWindow->dictionary());
            EXPECT_EQ(keyText(*keyWindow->dictionary(), row.dimKey), "100.0");
        } else {
            EXPECT_EQ(keyWindow, nullptr);
            // Both opacity keys are checked, so a row without dimming cannot pass by writing the
            // other one.
            EXPECT_EQ(keyText(painter, "qxArtworkAlpha"), "absent");
            EXPECT_EQ(keyText(painter, "qxAlpha"), "absent");
        }
        // The lock follows the colour argument and not the dimming: the coloured template image
        // both dims and is locked, while the coloured asset is locked without dimming.
        EXPECT_EQ(keyText(row.node.attributes, "qxForegroundStyleLocked"), row.locked ? "true" : "absent");
    }
    EXPECT_EQ(keyText(forePainter(rows[4].node), "qxNoUpscale"), "true");
    EXPECT_EQ(keyText(forePainter(rows[4].node), "qxImageFraction"), "absent") << "a fraction of exactly 1";
    // Differs from the last row in two arguments: false drops qxNoUpscale, and 0.75 makes the
    // fraction appear.
    const QXMarkupNode part
        = TNQXImageMarkup::makeTemplateImageMarkup("statusIcon", std::nullopt, false, "QXImagePainter", 0.75);
    EXPECT_EQ(keyText(forePainter(part), "qxImageFraction"), "0.75");
    EXPECT_EQ(keyText(forePainter(part), "qxNoUpscale"), "absent");
    EXPECT_EQ(keyText(part.attributes, "qxValueKey"), R"("statusIcon")");
}
