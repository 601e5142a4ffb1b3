// SheetPicturesTests: a markup sheet hung from the top of its window when its model's value turns true, drawn to a
// picture.
#include "QXMarkupSheetHostView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/System/WindowServerScene.h"

#include "QXClasses.h"
#include "QXInfo.h"
#include "QXMarkupPainter.h"
#include "QXMarkupPalette.h"
#include "QXModelBase.h"
#include "TNQXWindow.h"

using namespace platform::graphics;
using platform::appkit::Screen;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::AnyValue;

namespace {

// The bitmap has the size of the screen in the scene below, so one point is one pixel. Change both
// together, or the samples miss their places.
constexpr int kWidth = 800, kHeight = 560;
constexpr Color kBackdrop {0.12, 0.13, 0.17, 1};
constexpr uint32_t kBlockHex = 0x2E6FD8;

class Presenting : public QXModelBase {
public:
    Presenting()
    {
        // The setter takes only a bool. Any other kind leaves `presented` as it was and returns
        // false, which tells the caller that the value was refused.
        registerKey("presented", [this] { return AnyValue(presented); }, [this](const AnyValue& value) {
            const auto* flag = value.get<bool>();
            if (flag)
                presented = *flag;
            return flag != nullptr;
        });
    }
    bool presented = false;
};

class Backdrop : public View {
public:
    using View::View;
    // Paints the whole bounds and ignores the rectangle asked for, so a sample anywhere on the
    // uncovered view gives the same colour.
    void drawRect(DrawingContext& context, CGRect) const override
    {
        context.setFillColor(kBackdrop);
        context.beginPath();
        context.addRoundedRect(bounds(), 0);
        context.fillPath();
    }
};

bool near(Pixel a, Pixel b)
{
    // Allows 3 steps of 255 in each colour channel, which absorbs rounding in the drawing. Alpha
    // is not compared.
    return std::abs(a.red - b.red) <= 3 && std::abs(a.green - b.green) <= 3 && std::abs(a.blue - b.blue) <= 3;
}

Pixel pixelOf(Color colour)
{
    // Adding 0.5 before the cut rounds to the nearest step: 0.12 * 255 is 30.6, which gives 31 and
    // not 30.
    auto channel = [](double value) { return uint8_t(value * 255 + 0.5); };
    return Pixel {channel(colour.red), channel(colour.green), channel(colour.blue), 255};
}

} // namespace

// Runs the whole path from markup info to pixels: the host is built from info, the model's value
// opens the sheet, and the windows are drawn into a bitmap that is sampled.
TEST(SheetPictures, AMarkupSheetHangsFromTheTopOfItsWindow)
{
    platform::testing::World world;
    auto scene = platform::system::WindowServerScene::read(R"({"screens": [{"frame": [0, 0, 800, 560], "displayID": 1}]})");
    platform::check(scene.ok(), "scene");
    Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    // The palette and the classes are registered before the window and the host are made, since
    // the info names its classes by text.
    registerNamedColourPalette();
    QXMarkupPresentationHostView::registerHostClasses();
    TNQXWindow::registerWindowClass();

    auto window = Window::create<TNQXWindow>(CGRectMake(100, 80, 600, 400));
    window->contentView()->addSubview(std::make_shared<Backdrop>(CGRectMake(0, 0, 600, 400)));
    window->makeKeyAndOrderFront();

    const Dictionary content {
        {"nsClass", Value(QXClass("QXDrawView"))},
        {"qxFlex", Value(Dictionary {{"sizex", Value(240.0)}, {"sizey", Value(90.0)}})},
        {"qxBackPainter", Value(QXMarkupPainter::plain().fillColor(QXMarkupColor::hex(kBlockHex)).cornerRadius(8).info())},
    };
    // The value key must be the name the model registered, "presented", as it is the only link
    // between the host and the model.
    const Dictionary info {
        {"nsClass", Value(QXClass("QXMarkupSheetHostView"))},
        {"qxValueKey", Value("presented")},
        {"qxPresentationContent", Value(content)},
        {"axSheetTitle", Value("Rename Preset")},
    };
    auto host = vlObjectFromInfo<QXMarkupSheetHostView>(QXInfo::infoWithDictionary(Value(info)), "QXMarkupSheetHostView").value();
    // The small frame near the corner has no part in where the sheet goes: the checks below
    // measure it against the window.
    host->setFrame(CGRectMake(10, 10, 20, 20));
    window->contentView()->addSubview(host);
    auto model = std::make_shared<Presenting>();
    vlAttachViewsToModel(*host, model);
    // Setting the field tells nobody, so modelChanged() has to follow. The sheet is looked for
    // only after the queued work has run.
    model->presented = true;
    model->modelChanged();
    world.runUntilIdle();
    auto sheet = host->sheetWindow();
    ASSERT_TRUE(sheet);
    // The layout is brought up to date before drawing, as the picture and the frame checks need
    // final sizes.
    sheet->contentView()->layoutSubtreeIfNeeded();
    if (auto* markup = dynamic_cast<QXView*>(sheet->contentView().get()))
        markup->vlLayoutFlexNow();

    auto bitmap = Bitmap::create(kWidth, kHeight);
    ASSERT_TRUE(bitmap.ok());
    {
        // The inner block ends the drawing context before any pixel is read.
        CairoDrawingContext context(*bitmap);
        platform::appkit::drawWindows(context, CGRectMake(0, 0, kWidth, kHeight));
    }
    // Screen points count up from the bottom and bitmap rows down from the top, so a point at y
    // 100 is read from row 460.
    auto seen = [&](CGPoint screen) { return bitmap->pixel(int(screen.x), int(kHeight - screen.y)); };
    const CGRect frame = sheet->frame();
    // The content rectangle leaves out the window's title bar, and the sheet hangs from below that
    // bar.
    const CGRect parentContent = window->contentRectForFrameRect(window->frame());
    EXPECT_EQ(CGRectGetMaxY(frame), CGRectGetMaxY(parentContent)) << "hung from the top of the window's content";
    EXPECT_EQ(CGRectGetMidX(frame), CGRectGetMidX(parentContent));
    // The sample lies 20 points in from the lower left corner, clear of a sheet that is centred at
    // the top.
    EXPECT_TRUE(near(seen(CGPointMake(CGRectGetMinX(parentContent) + 20, CGRectGetMinY(parentContent) + 20)), pixelOf(kBackdrop)))
        << "the window's own content beside the sheet";
    EXPECT_FALSE(near(seen(CGPointMake(CGRectGetMinX(frame) + 4, CGRectGetMinY(frame) + 4)), pixelOf(kBackdrop)))
        << "the sheet covers the window where it hangs";

    const std::string file = "markup-sheet.png";
    // A folder of this process's own: suites may run side by side in one scratch directory.
    const auto folder = std::filesystem::path(::testing::TempDir()) / ("sheet-pictures-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(bitmap->writePNG(folder / file));
    // When the variable is set, a second copy goes to that folder and outlives the test; the first
    // is removed with its own folder.
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(bitmap->writePNG(std::filesystem::path(keep) / file));
    }
    std::filesystem::remove_all(folder);

    // Taken down from the inside out: the host, then the windows, then the work their closing
    // queued, and the scene last.
    host->removeFromSuperview();
    for (const auto& open : platform::appkit::applicationWindows())
        open->close();
    world.runUntilIdle();
    Screen::setScene(nullptr);
}
