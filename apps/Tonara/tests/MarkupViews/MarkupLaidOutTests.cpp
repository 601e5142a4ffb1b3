// MarkupLaidOutTests: a row built with the markup's real builders, compiled, made into the runtime's views,
// laid out by a flex host and drawn: the view tree printed with its frames, and a picture where
// TONARA_PICTURE_DIR says.
#include "QXFlexHostView.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/AppKit/TextField.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Dispatch/testing/World.h"

#include "QXClasses.h"
#include "QXDrawView.h"
#include "QXFlexSpacerView.h"
#include "QXInfo.h"
#include "QXLabelView.h"
#include "QXMarkupLabel.h"
#include "QXMarkupNode.h"
#include "QXObjectFromInfo.h"
#include "TNQXContainerView.h"
#include "TNQXLabelView.h"

#include <gtest/gtest.h>

using platform::foundation::Value;

namespace {

// The application's container and label, drawn as the runtime's own draw view and label until theirs come.
class ContainerView : public QXDrawView {
public:
    std::string className() const override { return "TNQXContainerView"; }
};

class LabelView : public QXLabelView {
public:
    std::string className() const override { return "TNQXLabelView"; }
};

// Fixed advances: half the font size a byte, lines 1.25 sizes high.
class FixedText {
public:
    FixedText()
    {
        platform::appkit::TextField::setMeasurer(
            [](std::string_view text, const platform::graphics::Font& font) {
                return CGSizeMake(double(text.size()) * font.size / 2, font.size * 1.25);
            });
    }
    ~FixedText() { platform::appkit::TextField::setMeasurer(nullptr); }
};

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string laidOutTree(const QXView& view, int depth = 0)
{
    const CGRect f = view.frame();
    std::string text = std::string(size_t(depth) * 2, ' ') + view.className() + " " + view.vlName() + " "
        + number(f.origin.x) + "," + number(f.origin.y) + " " + number(f.size.width) + "x"
        + number(f.size.height) + "\n";
    for (const auto& child : view.vlChildren())
        text += laidOutTree(*child, depth + 1);
    return text;
}

// An output's name beside its device and state stacked at the trailing edge, pushed apart by a spacer.
QXMarkupNode outputRow()
{
    const QXMarkupNode detail
        = QXMarkupNode::vstack({QXMarkupLabel::label("Speakers"), QXMarkupLabel::label("Built-in")})
              .frame({QXMarkupAlignment::Position::End, QXMarkupAlignment::Position::Centre});
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(8)}}, "x", {},
        {QXMarkupLabel::label("Output"), QXMarkupNode::spacer(), detail});
}

} // namespace

TEST(MarkupLaidOut, ACompiledRowIsMadeIntoViewsLaidOutAndDrawn)
{
    platform::testing::World world;
    FixedText text;
    // The application's own makers come back as the test ends: the stand-ins would be made for every later test of the process.
    struct ApplicationMakersBack {
        ~ApplicationMakersBack()
        {
            QXRegisterInfoClass("TNQXContainerView", [] { return std::make_shared<TNQXContainerView>(); });
            QXRegisterInfoClass("TNQXLabelView", [] { return std::make_shared<TNQXLabelView>(); });
        }
    } makersBack;
    QXRegisterInfoClass("TNQXContainerView", [] { return std::make_shared<ContainerView>(); });
    QXRegisterInfoClass("TNQXLabelView", [] { return std::make_shared<LabelView>(); });
    QXRegisterInfoClass("TNQXFlexSpacerView", [] { return std::make_shared<QXFlexSpacerView>(); });

    auto made
        = vlObjectFromInfo<QXView>(QXInfo::infoWithDictionary(Value(outputRow().compileInfo())), "QXView");
    ASSERT_TRUE(made.ok()) << made.error().message;
    auto host = std::make_shared<QXFlexHostView>();
    auto row = made.value();
    host->vlSetChildren(QXChildren {row}, false);
    auto stretch = row->vlFlexLayout()->style();
    stretch.stretch = {true, true};
    row->vlFlexLayout()->setStyle(stretch);
    host->setFrame(CGRectMake(0, 0, 240, 48));

    EXPECT_EQ(laidOutTree(*host),
        "QXFlexHostView  0,0 240x48\n"
        "  TNQXContainerView _qxswift_hstack_root 0,0 240x48\n"
        "    TNQXLabelView _qxswift_label_0 0,14 39x20\n"
        "    QXFlexSpacerView _qxswift_spacer_1 47,24 133x0\n"
        "    TNQXContainerView _qxswift_group_2_0 188,4 52x40\n"
        "      TNQXLabelView _qxswift_label_2_0_0 0,0 52x20\n"
        "      TNQXLabelView _qxswift_label_2_0_1 0,20 52x20\n");

    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        // Drawn as a person sees it: the real text's lengths, measured afresh.
        platform::appkit::TextField::setMeasurer(nullptr);
        host->vlFlexLayout()->forceMarkNeedsLayout();
        host->vlLayoutFlexNow();
        auto picture = host->cacheDisplayInRect(host->bounds(), 2);
        ASSERT_TRUE(picture.ok());
        auto written = picture->writePNG((std::filesystem::path(keep) / "MarkupLaidOut.png").string());
        EXPECT_TRUE(written.ok());
    }
}
