// TestUnitEditors: the editors of the built-in test units that have one: fixed, resizable through constraints, never
// loading, and crashing when shown where a test says.
#pragma once

// The custom-editor units (aufx.TnTs.edit, aufx.appl.raac) name the factory
// kBuiltInEditorClass in the bundle kBuiltInEditorBundle; the factory makes
// the editor of the process's style. A test sets the style, or a process a
// test starts reads $TONARA_AU_EDITOR_STYLE ("Fixed", "Resizable",
// "Pinned", "NeverLoads"); Fixed otherwise. Every style's editor stops the process
// with SIGSEGV as it comes into a window while UnitFaults' crash step is
// EditorOpen ($TONARA_AU_CRASH_STEP=EditorOpen in a child process).
//
//   Fixed       420 × 260, frame-based: it takes back any other size it is
//               given, and its controls stay where they are.
//   Resizable   its own constraints allow widths 200 … 800 and heights from
//               300 up; starts at 400 × 320; its controls follow its size.
//   Pinned      640 × 480, held there by its own required width and height
//               constraints: a host reads it as resizable along neither
//               axis, and scrolls it on a screen too small for it.
//   NeverLoads  0 × 0, waiting for content that never comes; it never grows.
//
// Main thread.

#include "platform/AppKit/Actions.h"
#include "platform/AppKit/Button.h"
#include "platform/AppKit/View.h"
#include "platform/AudioToolbox/AudioComponent.h"
#include "platform/AudioToolbox/AudioUnitParameters.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::audiotoolbox {

enum class TestEditorStyle : uint8_t { Fixed, Resizable, Pinned, NeverLoads };

std::optional<TestEditorStyle> testEditorStyleNamed(std::string_view name);

inline constexpr CGSize kFixedTestEditorSize {420, 260};
inline constexpr CGSize kResizableTestEditorSize {400, 320};
inline constexpr CGSize kPinnedTestEditorSize {640, 480};
inline constexpr CGFloat kResizableTestEditorMinimumWidth = 200;
inline constexpr CGFloat kResizableTestEditorMaximumWidth = 800;
inline constexpr CGFloat kResizableTestEditorMinimumHeight = 300;

class TestUnitEditors {
public:
    // Null: the style the environment names, else Fixed.
    static void setStyle(std::optional<TestEditorStyle> style);
    static TestEditorStyle style();
    // The editor of `style` for `unit` (which may be null: an editor without a unit shows no name).
    static std::shared_ptr<appkit::View> makeEditor(TestEditorStyle style, AudioUnit unit);
};

// The editor view the test units show: a title, a gain knob, a meter and an on/off button that shows and hides the
// editor's details ("toggleShowDetails:", answered by the editor).
class TestUnitEditorView : public appkit::View, public appkit::ActionResponder {
public:
    TestUnitEditorView(TestEditorStyle style, std::string title);
    std::string className() const override { return "TonaraTestsEditorView"; }
    TestEditorStyle style() const { return m_style; }
    const std::string& title() const { return m_title; }
    // Whether the editor ever came into a window.
    bool wasShown() const { return m_shown; }
    const std::shared_ptr<appkit::Button>& detailsButton() const { return m_details; }
    bool showsDetails() const { return m_showsDetails; }
    // How often the details were shown or hidden.
    int detailsToggles() const { return m_detailsToggles; }

    bool respondsToAction(std::string_view action) const override { return action == "toggleShowDetails:"; }
    void performAction(std::string_view action, const appkit::MenuItem& sender) override;

    void viewFrameDidChange(CGRect oldFrame) override;
    void viewDidMoveToWindow() override;
    void drawRect(graphics::DrawingContext& context, CGRect dirty) const override;

private:
    // The size a fixed style takes back after any other; none for the resizable one.
    std::optional<CGSize> ownSize() const;
    void placeControls();

    const TestEditorStyle m_style;
    const std::string m_title;
    std::shared_ptr<appkit::View> m_knob;
    std::shared_ptr<appkit::View> m_meter;
    std::shared_ptr<appkit::Button> m_details;
    bool m_snappingBack = false;
    bool m_shown = false;
    bool m_showsDetails = false;
    int m_detailsToggles = 0;
};

} // namespace platform::audiotoolbox
