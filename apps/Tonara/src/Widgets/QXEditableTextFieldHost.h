// QXEditableTextFieldHost: the row of a name edited in place: when the edit begins and ends, whether the typed text
// stays, how the row widens within its limits, where the keyboard focus goes afterwards, and what accessibility reads.
#pragma once

// Main queue only. The host's bound value ("value", a Bool in the model)
// is the edit mode, and only its coming back through vlSetViewValue()
// switches the mode: whatever starts an edit writes true into the binding
// (the pencil, a double click on the idle input, a VoiceOver press), and
// whatever ends one calls endEditing(), which settles the text, releases
// the keyboard focus and writes false. The host keeps no reference to its
// input or its pencil: each use finds them again among its subviews. Every
// deferred step (focusing the input, abandoning an edit the model closed,
// the first-responder rule, handing the focus back) waits one turn of the
// main queue, holds the host weakly and looks at the mode again when it runs.
//
// While editing, Escape (swallowed), a click outside the row (kept in the
// same window, thrown away in another), VoiceOver's focus leaving the row,
// the first responder leaving it once it had come in, the window resigning
// key (unless the character palette is above it) and the application
// resigning active end the edit; so do the cancel and confirm buttons and
// their key equivalents, and leaving the window.
//
//     auto row = QXEditableTextFieldMarkup::editableTextField({.textKey = "name", .editingKey = "editing"});
//     auto host = std::dynamic_pointer_cast<QXEditableTextFieldHost>(QXBuilderRenderer::viewFromMarkup(...).value());
//     QXEditableTextFieldHost::pencilPressed(pencil);   // the model's editing flag turns true: the edit begins

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/Event.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/Observation/Observable.h"

#include "QXBuilderActionButtonView.h"
#include "QXDrawView.h"
#include "QXEditableTextFieldInput.h"
#include "QXSpring.h"

class QXFlexLayout;

class QXEditableTextFieldHost : public QXDrawView, public QXEditableTextFieldEditing {
public:
    // How the host asks its own layout node to lie, and the input's, in one mode: the values it decides, which
    // applyFlexPlan() then gives the layout.
    struct FlexPlan {
        double grow = 0;
        bool hugx = false;
        double width = -2;   // 0: no width of its own (grown or stretched into); -2: the content's width.
        bool stretchx = false;
        bool operator==(const FlexPlan&) const = default;
    };
    struct LayoutPlan {
        FlexPlan host;
        FlexPlan input;
        bool boostAncestor = false;
        bool vertical = false;
        bool operator==(const LayoutPlan&) const = default;
    };

    explicit QXEditableTextFieldHost(CGRect frame = CGRectZero);
    ~QXEditableTextFieldHost() override;
    std::string className() const override { return "QXEditableTextFieldHost"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    // The natural size, its width held to the mode's limit: at most the limit while idle, exactly it while editing.
    CGSize vlContentSize();
    // True when the edit mode changed.
    bool vlSetViewValue(const std::optional<Value>& value) override;
    std::vector<std::string> vlUpdateCustomStyles() const override;
    void viewDidMoveToWindow() override;

    bool isAccessibilityElement() const override;
    std::string accessibilityRole() const override;
    std::optional<std::string> accessibilityRoleDescription() const override;
    std::optional<std::string> accessibilityLabel() const override;
    std::optional<std::string> accessibilityTitle() const override;
    std::optional<Value> accessibilityValue() const override;
    std::optional<std::string> accessibilityHelp() const override;
    std::optional<platform::appkit::AccessibilityElements> accessibilityChildren() const override;
    bool isAccessibilitySelectorAllowed(std::string_view selector) const override;
    bool accessibilityPerformPress() override;

    // What the input asks of its host.
    bool editing() const override { return m_editing; }
    void setEditingText(std::string text) override { m_editingText = std::move(text); }
    QXView& editingHostView() override { return *this; }

    // Ends the edit the user or the focus ended: keeps the typed text, or
    // gives back the committed one, then writes false into the bound value.
    // Idle, it only asks the model to show its values again, unless the
    // bound value is true (the edit is then ended all the same).
    void endEditing(bool discard);
    // The input takes the keyboard focus, its text selected; only while editing in a window.
    void focusInput();
    // The input's text, or empty.
    std::string currentText() const;
    // "Rename", or "Rename “…”" with the current text.
    std::string renameAccessibilityLabel() const;

    // The press action of the pencil: from `sender` up to the nearest host,
    // which edits (true written into its binding), or takes the focus back
    // into its input when it edits already.
    static void pencilPressed(const std::shared_ptr<platform::appkit::View>& sender);
    // The nearest host at or above `view`, or none.
    static std::shared_ptr<QXEditableTextFieldHost> nearestHost(const std::shared_ptr<platform::appkit::View>& view);
    // Whether an accessibility element lies inside the host: it, its
    // control's view, or its parents, followed for at most 64 steps.
    bool containsAccessibilityElement(const std::shared_ptr<platform::appkit::AccessibilityObject>& element) const;

    // The layout the host gives its node and its input's for a mode; `vertical` tells whether the nearest flex
    // ancestor lays its children out in a column.
    LayoutPlan layoutPlan(bool editing, bool vertical) const;
    // The spring a relayout glides on: 0.25 s, 1 s while Shift alone is held; damping ratio 0.9.
    static QXSpring layoutSpring();

    double maxIdleWidth() const { return m_maxIdleWidth; }
    double maxEditingWidth() const { return m_maxEditingWidth; }
    const std::string& originalText() const { return m_originalText; }
    const std::string& editingText() const { return m_editingText; }
    bool focusEnteredWhileEditing() const { return m_focusEnteredWhileEditing; }
    bool isMonitoring() const { return m_keyMonitor != nullptr; }
    bool observesWindow() const { return m_resignObserver != nullptr; }
    bool observesFirstResponder() const { return m_firstResponderObservation != nullptr; }
    // The ancestor layout raised for the edit, or none.
    std::shared_ptr<QXFlexLayout> boostedAncestor() const;

private:
    struct BoostedAncestor {
        std::weak_ptr<QXFlexLayout> flex;
        double grow = 0;
    };

    std::shared_ptr<QXEditableTextFieldHost> self();
    std::shared_ptr<QXEditableTextFieldInput> findInput() const;
    std::shared_ptr<platform::appkit::View> findPencil() const;
    QXElement* binding() const;
    bool boundEditing() const;
    void writeBound(bool editing);
    void tellModel() const;

    void beginEditing();
    void leaveEditing();
    void revertUnfinishedEdit();
    void applyLayout(bool editing, bool animated);
    void boostAncestor(bool boost);
    void animateSubtree(platform::appkit::View& view, const QXSpring& spring);
    void handBackFocus();

    void installEditingMonitors();
    void removeEditingMonitors();
    void observeFirstResponder(const std::shared_ptr<platform::appkit::Window>& window);
    void firstResponderChanged();
    void observeWindow(const std::shared_ptr<platform::appkit::Window>& window);
    void stopObservingWindow();
    std::optional<platform::appkit::Event> monitoredKeyDown(const platform::appkit::Event& event);
    void monitoredLeftMouseDown(const platform::appkit::Event& event);
    void focusedElementChanged(const platform::observation::Notification& notification);
    bool firstResponderInside(const platform::appkit::Window& window) const;

    bool m_editing = false;
    double m_maxIdleWidth = 0;
    double m_maxEditingWidth = 0;
    std::optional<BoostedAncestor> m_boostedAncestor;
    std::string m_originalText;
    std::string m_editingText;
    std::shared_ptr<platform::appkit::EventMonitor> m_keyMonitor;
    std::shared_ptr<platform::appkit::EventMonitor> m_mouseMonitor;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_voiceOverFocusObserver;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_resignObserver;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_inactiveObserver;
    std::shared_ptr<platform::observation::Observable::Observation> m_firstResponderObservation;
    bool m_focusEnteredWhileEditing = false;
    bool m_endingForFocusElsewhere = false;
};

// The pencil of the idle row; VoiceOver reads it as the row's rename label.
class QXEditableTextFieldPencilButton : public QXBuilderActionButtonView {
public:
    explicit QXEditableTextFieldPencilButton(CGRect frame = CGRectZero) : QXBuilderActionButtonView(frame) { }
    std::string className() const override { return "QXEditableTextFieldPencilButton"; }
    std::optional<std::string> accessibilityLabel() const override;
};

// Binds the host and the pencil to their declared descriptors, once (the input and the fields too).
void TNQXRegisterEditableTextFieldHost();
