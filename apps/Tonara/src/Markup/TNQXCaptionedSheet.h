// TNQXCaptionedSheet: markup pieces one under another in one window, each beside its caption and bound to a model of
// its own, for a person to look at; the sheets of the popover's cells and of a source row's pieces are made with it.
#pragma once

// Each piece is built from its markup through the builder renderer, so the
// markup's classes must be installed first (the application's start-up
// step). Main thread.
//
//     auto sheet = TNQXCaptionedSheet::make("Popover cells", 190, entries);
//     auto picture = sheet.value().picture();   // or show sheet.value().window on a display

#include <memory>
#include <string>
#include <vector>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Result.h"

#include "QXMarkupNode.h"

class QXModelBase;

namespace platform::appkit {
class Window;
class View;
}

class TNQXCaptionedSheet {
public:
    struct Entry {
        std::string caption;
        QXMarkupNode markup;
        std::shared_ptr<QXModelBase> model;
        CGSize size;
    };
    // The window (not yet shown) titled `title`, every entry built, bound and laid out after a caption
    // `captionWidth` wide; an error naming the entry that fails to build. `domain` names the errors.
    [[nodiscard]] static platform::Result<TNQXCaptionedSheet> make(
        const std::string& domain, const std::string& title, double captionWidth, const std::vector<Entry>& entries);

    // The window drawn as it is now, on a light backdrop.
    platform::graphics::Bitmap picture() const;
    // Where entry `index`'s piece is in the picture, from its top left (the picture's rows).
    CGRect pieceRectInPicture(size_t index) const;

    std::shared_ptr<platform::appkit::Window> window;
    std::vector<std::shared_ptr<platform::appkit::View>> views;   // One row view for each entry, in order.
    std::vector<CGSize> sizes;                                     // Each entry's piece size.
    double captionWidth = 0;
};
