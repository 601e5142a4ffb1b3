// TNQXStatusItemImagePainter: the menu-bar icon drawn in the menu bar's status colour of the appearance being drawn.
#pragma once

// The colour is the catalogue's "statusItem" (statusColor): its opacity
// becomes the painter's alpha instead of being multiplied into the tint, and
// the painter's own tint and alpha are back as they were once it has drawn.
// Main thread.

#include "TNQXTemplateImagePainter.h"

class TNQXStatusItemImagePainter : public TNQXTemplateImagePainter {
public:
    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }
    void drawContentWithValue(const std::optional<Value>& value) override;
};
