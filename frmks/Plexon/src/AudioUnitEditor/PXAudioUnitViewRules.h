// PXAudioUnitViewRules: how the Audio Unit editor view sizes itself to its editor, and how its parameter
// filter strip opens, stands on device pixels and hands out its keys.
#pragma once

// Plain rules, kept apart from the view so that each is seen on its own:
// an editor that has not laid out yet (a side under 40 points) never sizes
// the view; the strip eases open over 0.2 s (1 − (1 − t)³) on whole device
// pixels, its field sliding down from above it and fading in as it opens.
//
//     auto size = PXAudioUnitViewRules::editorSize(intrinsic, frame, generic, editorFrame);
//     if (size) view->setSpecifiedSize({size->width, size->height + stripHeight});

#include <optional>
#include <string>

#include "QXInfo.h"
#include "platform/AppKit/Event.h"
#include "platform/Foundation/Geometry.h"

namespace PXAudioUnitViewRules {



// Below this on either side an editor counts as not laid out.
inline constexpr double kMinimumEditorSide = 40;
inline constexpr double kStripAnimationSeconds = 0.2;
inline constexpr uint16_t kEscapeKeyCode = 53;

// The size the editor asks for: the container's intrinsic size, else its frame; a custom editor's own frame
// when that is laid out; none while either side is still below the minimum.
std::optional<CGSize> editorSize(CGSize intrinsic, CGSize containerFrame, bool showsGeneric,
    std::optional<CGSize> editorFrame);

// The filter field's place in the strip, from the info "GenericAUFilterField" (none: no insets).
struct FilterFieldMetrics {
    QXEdgeInsets insets {10, 12, 4, 12};
    double fieldHeight = 28;
    double fullHeight() const { return insets.top + fieldHeight + insets.bottom; }
    static FilterFieldMetrics fromInfo(const QXInfo* info);
};

// `height` on the nearest device pixel; a scale of 0 (no backing) counts as 2.
double pixelAligned(double height, double backingScale);
// The strip's height `elapsed` seconds into an opening or closing from `from` to `to`.
double easedStripHeight(double from, double to, double elapsed);
// The field fades in with the opening.
double fieldAlpha(double stripHeight, double fullHeight);
// The field's top: above the strip while it is closed, at the top inset once it is open.
double fieldTop(double topInset, double fullHeight, double stripHeight);

// Command-F, Command alone among Shift, Control, Option and Command, the letter in either case.
bool isFindKey(const platform::appkit::Event& event);
// Escape with none of Shift, Control, Option and Command held.
bool isFilterEscape(const platform::appkit::Event& event);

} // namespace PXAudioUnitViewRules
