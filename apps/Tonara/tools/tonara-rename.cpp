// tonara-rename: a name edited in place, scripted: the pencil, typing, Return; then the pencil, typing, Escape; with
// the model's name and editing flag after each step, and pictures of the row idle and editing as its window shows it,
// in the look the command line gives.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Foundation/Value.h"
#include "platform/System/WindowServerScene.h"

#include "ApplicationDrawing.h"
#include "MarkupFlexHostView.h"
#include "PictureLooks.h"
#include "QXBuilderRenderer.h"
#include "QXEditableTextFieldHost.h"
#include "QXEditableTextFieldMarkup.h"
#include "QXEditableTextFieldPreviewModel.h"
#include "QXElement.h"
#include "QXMarkupNode.h"
#include "QXMarkupPrinter.h"
#include "SubviewSearch.h"
#include "TNAnimationStatus.h"
#include "TNQXContainerView.h"
#include "TNQXLabelView.h"

namespace {

// A std::string and not a literal, because the text on the look options is joined on from the code
// that parses them.
const std::string kUsage = std::string(
    "usage: tonara-rename [--markup] [--look LOOK] [--scale N]\n"
    "Edits a name in place over the field's preview model, as a person would in the active application:\n"
    "the pencil, typing, Return; then the pencil, typing, Escape. Prints the model's name and editing flag\n"
    "after each step, and what the row shows. With TONARA_PICTURE_DIR set, writes the row idle and editing,\n"
    "as its window shows it, there as editable-name-idle.png and editable-name-editing.png (the look and\n"
    "scale after the name unless light and 1: editable-name-editing-dark@2x.png), each with whether it\n"
    "was drawn light or dark.\n"
    "--markup prints the field's markup tree instead.\n")
    + tools::kPictureLooksUsage;

// Points of window around the row, where the focus ring's glow shows.
constexpr CGFloat kGlowRoom = 8;

// Used both for the row that is edited and for --markup, so the printed tree is that of the field
// the script works on.
QXEditableTextFieldMarkup::Options fieldOptions()
{
    return {.textKey = "name", .placeholder = "Name", .editingKey = "editing"};
}

// Runs what the main queue holds now, and what that queues in turn.
void runMainQueue()
{
    auto& loop = platform::dispatch::RunLoop::main();
    while (loop.runInMode(platform::dispatch::RunLoop::kDefaultMode, platform::dispatch::MonotonicClock::now(), true)
        == platform::dispatch::RunLoop::Result::HandledSource) {
    }
}


// Owns the window, the row and the model, and plays single steps on them. build() has to return
// true before another method is called, as the others use the views it finds without checking
// them.
class Script {
public:
    explicit Script(const tools::PictureLooks& looks) : m_looks(looks) { }

    // Sets up from the outside in: screen, look, drawing, active application, then the row in its
    // window. The row's size, 320 by 32, stands in the markup, in the window's size and in the
    // frame; with the glow's 8 points on every side the window is 336 by 48. Change them together.
    // On failure it prints the reason and returns false.
    bool build()
    {
        // The scale is spliced in after a comma inside the screen's object, so sceneScale() has to
        // supply a complete JSON member.
        auto scene = platform::system::WindowServerScene::read(
            R"({"screens": [{"frame": [0, 0, 1440, 900], "displayID": 1, )" + m_looks.sceneScale() + "}]}");
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        m_looks.applyToSystem();
        tools::installApplicationDrawing();
        // A person renames in the application they are using: it is the active one, and its window the key window.
        platform::appkit::Application::shared().activateIgnoringOtherApps(true);

        const QXMarkupNode row = QXMarkupNode::stack("row", "left", MarkupDictionary{{"w", markupCGFloat(0)}}, "x", {},
            {QXEditableTextFieldMarkup::editableTextField(fieldOptions())});
        const QXMarkupNode root = QXMarkupNode::frameHost(320, 32, false, {row});
        auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(root.compileInfo()));
        // A failed build carries its message in the result; value() may be called only past this
        // check.
        if (!made.ok()) {
            std::fprintf(stderr, "tonara-rename: the field's markup makes no view: %s\n", made.error().message.c_str());
            return false;
        }
        m_root = std::dynamic_pointer_cast<QXView>(made.value());
        // Room around the row for the focus ring's glow, which lies outside the field.
        m_window = platform::appkit::Window::create(CGRectMake(0, 0, 320 + 2 * kGlowRoom, 32 + 2 * kGlowRoom));
        // Frames land at once: the pictures show where each view comes to rest.
        m_root->vlHelper().setAnimDisabled(true);
        // The model is attached before the row is laid out, so the layout already works with the
        // name to be shown.
        vlAttachViewsToModel(*m_root, m_model);
        m_root->setFrame(CGRectMake(kGlowRoom, kGlowRoom, 320, 32));
        m_window->contentView()->addSubview(m_root);
        m_window->makeKeyAndOrderFront();
        m_root->vlLayoutFlexNow();
        // The searches go by type and take the first match, which is enough because the row holds
        // a single field. A missing view comes back null and ends the build below.
        m_host = firstSubviewOfKind<QXEditableTextFieldHost>(*m_root);
        m_input = firstSubviewOfKind<QXEditableTextFieldInput>(*m_root);
        m_pencil = firstSubviewOfKind<QXEditableTextFieldPencilButton>(*m_root);
        if (!m_host || !m_input || !m_pencil) {
            std::fprintf(stderr, "tonara-rename: the row lacks its host, input or pencil\n");
            return false;
        }
        // Queued work is finished here, so that the script starts from a settled row.
        runMainQueue();
        return true;
    }

    // Prints one line of state after an action. The main queue is run first, so that what the
    // action queued is part of the line.
    void step(const char* what)
    {
        runMainQueue();
        auto editor = m_input->currentEditor();
        // While a field is being edited its text is in the field editor, and the field's own value
        // may lag behind. The editor is therefore read when there is one, and its presence decides
        // between "edits" and "shows".
        const std::string shown = editor ? editor->string() : m_input->stringValue();
        const auto focus = m_window->firstResponder();
        // Both sides are brought to the same base type for the comparison. "nothing" stands for
        // whatever is neither the input nor the pencil, not just for a window without a first
        // responder.
        const char* focused = focus == std::static_pointer_cast<platform::appkit::Responder>(m_input) ? "the input"
            : focus == std::static_pointer_cast<platform::appkit::Responder>(m_pencil)              ? "the pencil"
                                                                                                     : "nothing";
        std::printf("%-24s model name \"%s\", editing %s; the row %s \"%s\", the focus on %s\n", what,
            m_model->name().c_str(), m_model->editing() ? "true" : "false", editor ? "edits" : "shows", shown.c_str(),
            focused);
    }

    // Calls the host's handler with the button directly; no mouse event is involved.
    void pressPencil() { QXEditableTextFieldHost::pencilPressed(m_pencil); }
    // Goes through the application, unlike the pencil, so the key takes the normal route to the
    // window named by its number. Only the press is sent, without modifiers and without a release.
    void key(uint16_t code, const std::string& characters)
    {
        platform::appkit::Application::shared().sendEvent(platform::appkit::Event::keyEvent(
            platform::appkit::EventType::KeyDown, {}, 0, 0, m_window->windowNumber(), characters, characters, false, code));
    }
    // Sends the whole text as one key press: "Desk Speakers" is a single event with 13 characters.
    // The key code is the same for every text, so the characters have to carry the meaning.
    void type(const std::string& text) { key(platform::appkit::kVK_ANSI_A, text); }

    // The row as its window shows it, with what lies over it and around it (the focus ring's glow, high in the window).
    bool picture(const char* folder, const char* stem) const
    {
        // Layers waiting to be redrawn are brought up to date first; otherwise the picture could
        // show the row as it was before the last step.
        tools::displayMarkedLayers(*m_window->contentView());
        // The row's bounds go to window coordinates (null stands for the window) and on to the
        // screen. A negative inset enlarges: 320 by 32 becomes 336 by 48 points, and at scale 2 a
        // bitmap of 672 by 96 pixels.
        const CGRect row = CGRectInset(
            m_window->convertRectToScreen(m_root->convertRectToView(m_root->bounds(), nullptr)), -kGlowRoom, -kGlowRoom);
        const int scale = m_looks.scale();
        auto bitmap = platform::graphics::Bitmap::create(int(row.size.width) * scale, int(row.size.height) * scale);
        if (!bitmap.ok())
            return false;
        {
            // The block ends the drawing context before the bitmap is written and measured, so
            // nothing is still being drawn at that point.
            platform::graphics::CairoDrawingContext context(*bitmap, scale);
            platform::appkit::drawWindow(*m_window, context, row);
        }
        const std::string name = m_looks.fileName(stem);
        const std::string path = std::string(folder) + "/" + name;
        // The folder is not created here, so it has to exist; a failed write is reported and
        // returned as false.
        if (!bitmap.value().writePNG(path).ok()) {
            std::fprintf(stderr, "tonara-rename: cannot write %s\n", path.c_str());
            return false;
        }
        // Prints the file's name without its folder, which keeps the output the same wherever the
        // pictures go.
        std::printf("picture %s %d × %d, drawn %s\n", name.c_str(), bitmap->width(), bitmap->height(),
            tools::lightnessOf(*bitmap, 0, 0, bitmap->width(), bitmap->height()));
        return true;
    }

private:
    // A reference, not a copy: the looks have to outlive the script. In main they are declared
    // first and so destroyed last.
    const tools::PictureLooks& m_looks;
    // Exists from construction on, so build() finds it ready to attach.
    std::shared_ptr<QXEditableTextFieldPreviewModel> m_model = QXEditableTextFieldPreviewModel::create();
    std::shared_ptr<platform::appkit::Window> m_window;
    std::shared_ptr<QXView> m_root;
    std::shared_ptr<QXEditableTextFieldHost> m_host;
    std::shared_ptr<QXEditableTextFieldInput> m_input;
    std::shared_ptr<QXEditableTextFieldPencilButton> m_pencil;
};

} // namespace

int main(int argc, char** argv)
{
    bool markup = false;
    tools::PictureLooks looks;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage.c_str(), stdout);
            return 0;
        }
        // Fresh for each argument, so that a message can only belong to the argument at hand.
        std::string error;
        // True means the argument was one of the look options. A message along with it means the
        // option could not be used, and the run ends with 2; without one the loop goes on.
        if (looks.take(argc, argv, index, error)) {
            if (!error.empty()) {
                std::fprintf(stderr, "tonara-rename: %s\n%s", error.c_str(), kUsage.c_str());
                return 2;
            }
            continue;
        }
        if (argument == "--markup") {
            markup = true;
            continue;
        }
        std::fprintf(stderr, "tonara-rename: unknown argument \"%s\"\n%s", argv[index], kUsage.c_str());
        return 2;
    }
    // Ends before the script is made, so no window is built and no picture written, even if a look
    // was given.
    if (markup) {
        std::fputs(QXMarkupPrinter::nodeText(QXEditableTextFieldMarkup::editableTextField(fieldOptions())).c_str(), stdout);
        return 0;
    }

    // Motion lands at once, as in the application launched with its animations switched off: the pictures show
    // where everything comes to rest, the focus ring's glow among it.
    ::setenv(TNAnimationStatus::kDisableAnimationsVariable, "1", 1);
    // Made after the variable is set, so that the views are created with animations already
    // switched off.
    Script script(looks);
    if (!script.build())
        return 1;
    const char* folder = std::getenv("TONARA_PICTURE_DIR");
    // Collects failures without stopping the script: &= evaluates its right side even after a
    // false, so the second picture is still tried when the first failed. The outcome is the exit
    // code at the end.
    bool pictures = true;
    script.step("shown");
    if (folder)
        pictures &= script.picture(folder, "editable-name-idle");
    script.pressPencil();
    script.step("pencil pressed");
    script.type("Desk Speakers");
    script.step("typed \"Desk Speakers\"");
    // Taken between typing and Return, while the field is still being edited; after Return the
    // picture would be of a row at rest.
    if (folder)
        pictures &= script.picture(folder, "editable-name-editing");
    script.key(platform::appkit::kVK_Return, "\r");
    script.step("Return");
    // The second round starts from the name the first one left, so the line after Escape can be
    // held against the one after Return.
    script.pressPencil();
    script.step("pencil pressed");
    script.type("Mistake");
    script.step("typed \"Mistake\"");
    script.key(platform::appkit::kVK_Escape, "\x1b");
    script.step("Escape");
    return pictures ? 0 : 1;
}
