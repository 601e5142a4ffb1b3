// TNQXConfiguredSymbolPainter: a symbol painter that keeps the symbol configuration its markup and styles give.
#pragma once

// The configuration is read from the info with the appearance's styles
// applied: "qxFontSize" (16 by default) and "qxFontWeight" (regular). A
// copy keeps it. Main thread.
//
//     auto painter = std::make_shared<TNQXConfiguredSymbolPainter>();
//     painter->vlSetInfo(info);                  // painter->symbolConfiguration.pointSize == 33

#include "QXSystemSymbolPainter.h"
#include "platform/AppKit/SymbolImage.h"

class TNQXConfiguredSymbolPainter : public QXSystemSymbolPainter {
public:
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }

    platform::appkit::SymbolConfiguration symbolConfiguration;
};

// The configuration drawn in one colour: any palette dropped.
platform::appkit::SymbolConfiguration preferringMonochrome(platform::appkit::SymbolConfiguration configuration);

// Binds the configured and dynamic symbol painters, the symbol icon view, the icon grid list with its row and
// icon host views, and the browser's search field to their class names; once per process.
void TNQXRegisterSymbolIconClasses();
