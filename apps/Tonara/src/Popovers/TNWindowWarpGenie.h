// TNWindowWarpGenie: a window sucked into a point on screen by a warp mesh the window server draws it through, with
// copies on the other displays it crosses, a soft transparent tip, and the squash the receiving view plays.
#pragma once

// Main thread only. The window never moves: on every display frame the genie
// hands the window server a mesh that says where each point of the window is
// drawn. With the target beside the window (a side), the window first pinches
// toward the target, then slides into it; with the target inside it (or on its
// edge) the window shrinks into the target, points far from it starting later.
// The window's alpha holds until 70 % of the run and reaches 0 at its end.
//
// The warp calls are the window server's private ones, looked up once per
// process in the library whose path the build compiles in (never one named by
// the environment); without them no genie is made, and the caller hides the
// window some other way. The genie holds its window weakly: a window that
// goes away ends every step quietly.
//
//     if (auto genie = TNWindowWarpGenie::create(window, target, 0.65))
//         genie->startWithCompletion([weak] { orderOut(weak); });
//     ...
//     genie->restore();   // the window back as it was

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/QuartzCore/DisplayLink.h"
#include "platform/QuartzCore/GradientLayer.h"

class TNWindowWarpGenie : public std::enable_shared_from_this<TNWindowWarpGenie> {
    struct PassKey { };

public:
    // The side of the window the target lies on.
    enum class Side { Up = 0, Down = 1, Left = 2, Right = 3 };
    // A vertex of the mesh: a point of the window (top-left origin, y down) and where it is drawn (global display
    // coordinates: the primary display's top left, y down). Laid out as the window server reads it.
    struct WarpPoint {
        float localX = 0;
        float localY = 0;
        float globalX = 0;
        float globalY = 0;
    };
    // How the warp functions are found; other than Present only for tests, which still open and look up for real.
    enum class WarpLibrary { Present, Missing, SymbolMissing };

    static constexpr const char* kMirrorTitle = "MWWindowAnimationLayerGenieMirror";
    static constexpr const char* kReceiveAnimationKey = "TNGenieReceiver";

    // Off at launch; the application turns it on once its welcome is over.
    static bool isEnabled();
    static void setEnabled(bool enabled);
    // Whether the process found both warp functions (looked up on first use).
    static bool warpFunctionsAvailable();
    // Forgets what was found and looks again as `library` says.
    static void setWarpLibraryForTesting(WarpLibrary library);

    // None when the warp functions are missing, the window is not visible, the duration is not above 0, the window is
    // on no screen, or the server refuses the first mesh. `target` is in screen coordinates (y up).
    static std::shared_ptr<TNWindowWarpGenie> create(const std::shared_ptr<platform::appkit::Window>& window, CGPoint target,
        double duration);
    TNWindowWarpGenie(PassKey, const std::shared_ptr<platform::appkit::Window>& window, CGPoint target, double duration);
    ~TNWindowWarpGenie();

    // Runs `completion` once when the warp has reached the target (or the server refused a mesh); the window stays
    // warped and transparent until restore(). Only while the window exists.
    void startWithCompletion(std::function<void()> completion);
    // One display frame; the display link calls it.
    void tick();
    // Stops without running the completion, and (once) removes the warp, masks and mirrors and gives the window its
    // shadow, mouse handling and alpha back.
    void restore();
    bool isRunning() const { return static_cast<bool>(m_completion); }

    // The squash (or, for a target inside the window, the press pulse) of the view the window goes into, settling
    // with a damped wobble. Screen coordinates; nothing when the view cannot show it.
    static void playGenieReceive(platform::appkit::View& view, CGRect windowFrame, CGPoint target, double warpDuration,
        double settleDuration);

    double duration() const { return m_duration; }
    std::optional<Side> side() const { return m_side; }
    double nearDistance() const { return m_near; }
    double farDistance() const { return m_far; }
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    const std::vector<WarpPoint>& mesh() const { return m_mesh; }
    // The mesh at progress p (0…1) into mesh(), the tip masks following.
    void computeMesh(double progress);
    const std::vector<std::shared_ptr<platform::appkit::Window>>& mirrors() const { return m_mirrors; }
    bool mirrorsWarped() const { return m_mirrorsWarped; }
    // The masks on the window and its mirrors, with the views they mask.
    const std::vector<std::pair<std::shared_ptr<platform::quartz::GradientLayer>, std::weak_ptr<platform::appkit::View>>>&
    tipMasks() const
    {
        return m_tipMasks;
    }

private:
    bool sendMesh(uint32_t windowNumber) const;
    void computeSideMesh(double progress);
    void computeShrinkMesh(double progress);
    void installTipMask(platform::appkit::Window& window);
    void updateTipMasks(double pinch, double slide);
    void makeMirrors(platform::appkit::Window& window);

    std::weak_ptr<platform::appkit::Window> m_window;
    uint32_t m_windowNumber = 0;
    double m_duration = 0;
    std::optional<Side> m_side;
    double m_near = 0;
    double m_far = 0;
    double m_crossMin = 0;
    double m_crossMax = 0;
    double m_targetCrossMin = 0;
    double m_targetCrossMax = 0;
    CGPoint m_target{};
    CGPoint m_origin{};
    CGSize m_size{};
    int m_columns = 0;
    int m_rows = 0;
    std::vector<WarpPoint> m_mesh;
    double m_startTime = 0;
    std::shared_ptr<platform::quartz::DisplayLink> m_displayLink;
    std::function<void()> m_completion;
    bool m_hadShadow = false;
    bool m_ignoredMouseEvents = false;
    double m_alpha = 1;
    bool m_isRestored = false;
    CGPoint m_appKitTarget{};
    std::vector<std::shared_ptr<platform::appkit::Window>> m_mirrors;
    bool m_mirrorsWarped = false;
    std::vector<std::pair<std::shared_ptr<platform::quartz::GradientLayer>, std::weak_ptr<platform::appkit::View>>> m_tipMasks;
};
