// ListReorderPictureTests: three selected rows of a window's list dragged to its top, drawn as a person sees them at
// each step (the rows lifted, the ghost's cascade, the insertion line under the pointer, the rows landed), with the
// owner's move in the scenario's trace.
#include "QXListReorderDragger.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "platform/AppKit/ImageView.h"
#include "platform/AppKit/SymbolImage.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/DrawingContext.h"

#include "QXElement.h"
#include "QXReorderInsertionIndicator.h"
#include "ReorderTesting.h"

#include <gtest/gtest.h>

using namespace reordertesting;
using namespace std::chrono_literals;
using platform::graphics::Bitmap;
using platform::graphics::Color;

namespace {

// One test plays a whole drag through mouse events and steps of the world's time, and takes a
// picture of the window after each stage. The rows paint themselves from their model's selection,
// and the ghost, which lives in a window of its own, is painted over the content by hand. The
// stages must run in order, since later checks pick pictures by index and compare pixels between
// them. The pictures end up side by side in one strip, which is saved together with the trace only
// when a directory is given.
constexpr CGFloat kWidth = 200;
constexpr CGFloat kHeight = 140;

const Color kPlain{0.98, 0.98, 0.99, 1};
const Color kSelected{0.20, 0.45, 0.90, 1};

// A reorderable row drawn in the selected look while its model is selected.
class PictureRow : public QXListReorderRowView {
public:
    std::string className() const override { return "ListTestReorderPictureRow"; }
    void drawRect(platform::graphics::DrawingContext& context, CGRect) const override
    {
        // vlHelper() is not callable on a const row, hence the cast; the model is only read. A row
        // without a model is drawn plain and nameless.
        auto model = const_cast<PictureRow*>(this)->vlHelper().model();
        const bool selected = model && model->isSelected();
        // The fill covers the whole row, so a pixel to the right of the short name tells selected
        // from plain.
        context.setFillColor(selected ? kSelected : kPlain);
        context.beginPath();
        context.addRect(CGRectMake(0, 0, bounds().size.width, bounds().size.height));
        context.fillPath();
        context.setFillColor(selected ? Color{1, 1, 1, 1} : Color{0.15, 0.15, 0.2, 1});
        context.drawText(model ? model->uid() : "", platform::graphics::Font::system(12), CGRectMake(10, 3, 180, 16));
    }
};

const char* pictureRowClass()
{
    // The static initialiser registers the class once per process, however often this is called.
    // The name has to be the same in the declaration, the registration, className() and the
    // returned string.
    static const bool declared = [] {
        platform::runtime::ClassRegistry::declareClass("ListTestReorderPictureRow", "QXListReorderRowView");
        QXRegisterInfoClass("ListTestReorderPictureRow", [] { return std::make_shared<PictureRow>(); });
        return true;
    }();
    (void)declared;
    return "ListTestReorderPictureRow";
}

// The window's content with the overlay's ghost over it where it stands on the screen, as the screen shows both.
Bitmap seen(const ReorderWorld& world)
{
    const auto& content = world.world.window->contentView();
    // At scale 1 a point is a pixel, so the test can probe pictures with the list's own
    // coordinates.
    auto picture = content->cacheDisplayInRect(content->bounds(), 1);
    platform::check(picture.ok(), "the window's picture");
    Bitmap bitmap = std::move(picture).value();
    const auto& overlay = QXReorderDragOverlay::shared();
    // No drag window means no drag is being shown, as before the press and after the landing; the
    // content alone is then the picture.
    if (overlay.dragWindows().empty())
        return bitmap;
    const auto& dragWindow = overlay.dragWindows().front();
    auto ghost = overlay.ghostView(*dragWindow);
    if (!ghost)
        return bitmap;
    platform::graphics::CairoDrawingContext context(bitmap);
    // The drawing runs from the content's top left, y downwards; the screen's y grows upwards.
    for (const auto& subview : ghost->subviews()) {
        auto* imageView = dynamic_cast<platform::appkit::ImageView*>(subview.get());
        const auto& image = imageView && imageView->image() ? imageView->image()->image().bitmapData() : nullptr;
        if (!image)
            continue;
        // The ghost and the list are in different windows, so the frame goes from the ghost to its
        // window, to the screen, to the list's window and into the content.
        const CGRect onScreen = dragWindow->convertRectToScreen(
            ghost->convertRectToView(imageView->frame(), nullptr));
        const CGRect inContent = content->convertRectFromView(world.world.window->convertRectFromScreen(onScreen), nullptr);
        // Save and restore keep one image's opacity from carrying over to the next.
        context.save();
        context.setAlpha(imageView->alphaValue());
        // The flip measures from the top edge: in content 140 high, a rectangle from y 100 to 120
        // is drawn at 140 - 120 = 20.
        context.drawImage(*image, CGRectMake(inContent.origin.x, content->bounds().size.height - CGRectGetMaxY(inContent),
                                      inContent.size.width, inContent.size.height));
        context.restore();
    }
    return bitmap;
}

} // namespace

TEST(ListReorderPicture, ThreeSelectedRowsDraggedToTheTopLiftCascadeShowTheLineAndLand)
{
    ReorderWorld world(kHeight, {"Speakers", "Headphones", "Music", "Browser", "Mail", "Video"}, "QXListReorderDragger",
        pictureRowClass());
    std::vector<std::string> trace;
    std::vector<Bitmap> pictures;
    // Adds one trace line and one picture. Lines pushed straight into the trace have no picture,
    // so the two lists do not share indexes.
    auto snap = [&](const std::string& step) {
        trace.push_back(step);
        pictures.push_back(seen(world));
    };
    world.select({"Headphones", "Browser", "Mail"});
    world.world.world.advance(50ms);
    snap("selected: Headphones, Browser, Mail");

    world.mouse(EventType::LeftMouseDown, 70);   // on Browser
    // Six points of movement are enough to turn the press into a reorder, which the next line
    // requires before going on.
    world.mouse(EventType::LeftMouseDragged, 64);
    ASSERT_TRUE(world.dragger() && world.dragger()->isReordering());
    trace.push_back("moving: Browser (pressed), Headphones, Mail");
    // Taken before time advances, while the images still lie over their own rows; the 200 ms that
    // follow let them gather into the cascade.
    snap("lifted: each image over its row");
    world.world.world.advance(200ms);
    snap("cascade: behind the pressed row, 8 points a step");
    world.mouse(EventType::LeftMouseDragged, 3);
    world.world.world.advance(100ms);
    const auto& indicator = QXListDropSession::shared().insertionIndicator();
    ASSERT_TRUE(indicator->superview());
    // Marker position 0 is the gap above the first row, matching the index 0 in the owner's move
    // below.
    EXPECT_EQ(indicator->markerY(), 0);
    snap("over the top: the insertion line above Speakers");
    world.mouse(EventType::LeftMouseUp, 3);
    // Read right after the release and before time advances, so the trace puts the owner's move
    // ahead of the landing.
    for (const auto& call : world.owner->calls)
        trace.push_back("owner: " + call);
    world.world.world.advance(1s);
    snap("landed: " + [&] {
        std::string order;
        for (const auto& uid : world.order())
            order += (order.empty() ? "" : ", ") + uid;
        return order;
    }());

    // The pressed row leads the moved items, although Headphones stands above Browser in the list.
    // Comparing the whole vector also proves that the owner was called just once.
    EXPECT_EQ(world.owner->calls, std::vector<std::string>{"move Browser,Headphones,Mail from owner at 0 effects"});
    EXPECT_EQ(world.order(), (std::vector<std::string>{"Headphones", "Browser", "Mail", "Speakers", "Music", "Video"}))
        << "the owner keeps the moved rows in their order";
    EXPECT_FALSE(indicator->superview()) << "the line goes with the drag";
    EXPECT_TRUE(QXReorderDragOverlay::shared().dragWindows().empty()) << "nothing left on screen";

    // The ghost shows over the list while dragging and is gone after: the lead row's colour where it hovers.
    ASSERT_EQ(pictures.size(), 5u);
    // Picture 3 is the hover over the top and picture 0 the start, when the unselected Speakers
    // was the top row.
    EXPECT_NE(pictures[3].pixel(150, 5), pictures[0].pixel(150, 5)) << "the ghost over the top row while dragging";
    // At y 30 the first picture shows Headphones, selected in the second row. Finding its colour
    // at y 5 after the drop shows that it moved up and is still selected.
    EXPECT_EQ(pictures[4].pixel(150, 5), pictures[0].pixel(150, 30)) << "landed: a selected row on top";

    // Five pictures of 200 by 140 make a strip of 1000 by 140, with picture i starting at x = 200
    // * i.
    auto strip = Bitmap::create(int(kWidth) * int(pictures.size()), int(kHeight));
    ASSERT_TRUE(strip.ok());
    {
        platform::graphics::CairoDrawingContext context(*strip);
        for (size_t i = 0; i < pictures.size(); ++i)
            context.drawImage(pictures[i], CGRectMake(CGFloat(i) * kWidth, 0, kWidth, kHeight));
    }
    // Without the variable no file is written, and the trace still goes to standard output below.
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(strip->writePNG(std::filesystem::path(keep) / "list-reorder.png"));
        std::ofstream out(std::filesystem::path(keep) / "list-reorder.txt");
        for (const auto& line : trace)
            out << line << "\n";
    }
    for (const auto& line : trace)
        std::cout << "[ trace    ] " << line << "\n";
}
