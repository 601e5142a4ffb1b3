// TNQXCaptionedSheet: the rows of captions and pieces, the window they are laid out in and its picture.
#include "TNQXCaptionedSheet.h"

#include <algorithm>

#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/QuartzCore/Layer.h"

#include "QXBuilderRenderer.h"
#include "QXMarkupLabel.h"
#include "QXView.h"

namespace {

constexpr double kMargin = 16;
constexpr double kRowGap = 10;
// A row is at least a caption's height.
constexpr double kCaptionHeight = 20;

} // namespace

platform::Result<TNQXCaptionedSheet> TNQXCaptionedSheet::make(
    const std::string& domain, const std::string& title, double captionWidth, const std::vector<Entry>& entries)
{
    TNQXCaptionedSheet sheet;
    sheet.captionWidth = captionWidth;
    // The height starts with the top margin, and each row adds itself and a gap. Two pieces 30 and
    // 12 high make rows of 30 and 20, so the loop ends at 16 + 40 + 30 = 86.
    double width = 0, height = kMargin;
    for (const Entry& entry : entries) {
        width = std::max(width, captionWidth + entry.size.width);
        height += std::max(entry.size.height, kCaptionHeight) + kRowGap;
    }
    width += 2 * kMargin;
    // The gap after the last row gives way to the bottom margin: 86 + 16 - 10 = 92.
    height += kMargin - kRowGap;
    sheet.window = platform::appkit::Window::create(CGRectMake(80, 80, width, height));
    sheet.window->setContentSize(CGSizeMake(width, height));
    sheet.window->setTitle(title);
    const auto content = sheet.window->contentView();
    const bool flipped = content->isFlipped();
    double top = kMargin;
    for (const Entry& entry : entries) {
        const double rowHeight = std::max(entry.size.height, kCaptionHeight);
        const QXMarkupNode row = QXMarkupNode::frameHost(captionWidth + entry.size.width, rowHeight, false,
            {QXMarkupNode::stack("row", "left", MarkupDictionary {{"w", markupCGFloat(0)}}, "x", {},
                {QXMarkupLabel::label(entry.caption).size(captionWidth, kCaptionHeight), entry.markup.size(entry.size.width, entry.size.height)})});
        // A failure here or in the cast below returns at once, and the rows already made go with
        // the local sheet; code 1 means the build failed, code 2 that it gave another kind of
        // view.
        auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(row.compileInfo()));
        if (!made)
            return platform::Error {domain, 1, entry.caption + ": " + made.error().message};
        auto view = std::dynamic_pointer_cast<QXView>(made.value());
        if (!view)
            return platform::Error {domain, 2, entry.caption + ": not a markup view"};
        // Bound before the layout below, so the first layout already runs with the entry's model
        // attached.
        vlAttachViewsToModel(*view, entry.model);
        // From the top down, whichever way the content view counts.
        const double y = flipped ? top : content->bounds().size.height - top - rowHeight;
        // In an unflipped content view 92 high, a second row with top 56 and height 20 gets y = 92
        // - 56 - 20 = 16, just the bottom margin.
        view->setFrame(CGRectMake(kMargin, y, captionWidth + entry.size.width, rowHeight));
        content->addSubview(view);
        view->vlLayoutFlexNow();
        // Views and sizes grow together, one of each per entry, because pieceRectInPicture reads
        // both with the same index.
        sheet.views.push_back(view);
        sheet.sizes.push_back(entry.size);
        top += rowHeight + kRowGap;
    }
    return sheet;
}

CGRect TNQXCaptionedSheet::pieceRectInPicture(size_t index) const
{
    // The index is not checked; it must be below the number of entries.
    const auto& view = views[index];
    // A null target view means window coordinates, which count up from the bottom left.
    const CGRect row = view->convertRectToView(view->bounds(), nullptr);
    // The picture is the window's frame, its title bar above the content.
    const double height = window->frame().size.height;
    const CGSize size = sizes[index];
    // Turns the row's upper edge into a distance from the top, then adds half the spare height, as
    // the piece sits centred in its row. With a frame 120 high, a row 20 high ending at 76 and a
    // piece 12 high, that is 120 - 76 + 4 = 48.
    const double top = height - CGRectGetMaxY(row) + (row.size.height - size.height) / 2;
    return CGRectMake(row.origin.x + captionWidth, top, size.width, size.height);
}

platform::graphics::Bitmap TNQXCaptionedSheet::picture() const
{
    // Layers still waiting to draw do so before the picture is taken; views without a layer are
    // passed over.
    vlForViewAndSubviews(*window->contentView(), [](platform::appkit::View& view) {
        if (const auto& layer = view.layer())
            layer->displayIfNeeded();
    });
    return platform::appkit::pictureOfWindow(*window, platform::graphics::Color {0.93, 0.93, 0.95, 1});
}
