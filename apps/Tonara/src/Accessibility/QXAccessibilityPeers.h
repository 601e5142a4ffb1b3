// QXAccessibilityPeers: what the accessibility host asks of the views that come above it (list rows and lists,
// inline-link labels, the in-place editable text, the field editor), declared here so that the layers stay one way,
// the row VoiceOver is on, and the icon grid's record of the focus it moved.
#pragma once

// Main thread. Each later class implements its interface beside its view
// base; this area finds them by casting a view to the interface.

#include <memory>
#include <optional>
#include <string>

#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Geometry.h"

namespace platform::appkit {
class View;
}

class QXMarkupAccessibilityHostView;

// An accessible row of a markup list. A row that holds exactly one host view
// stands in for it, so that the host is no element of its own.
class QXAccessibilityListRow {
public:
    virtual ~QXAccessibilityListRow() = default;
    // The row's view, the one the list places.
    virtual platform::appkit::View& rowView() = 0;
    // Scrolls the row into view within its list.
    virtual void reveal() = 0;
    // The row's only accessibility child when that child is a host view; none otherwise.
    virtual std::shared_ptr<QXMarkupAccessibilityHostView> soleHostView();
    static constexpr double kAnnounceDelay = 0.1;

    // Has `text` announced on behalf of the row, kAnnounceDelay later on the main queue.
    virtual void announce(const std::string& text);
};

// A markup list as VoiceOver's followers see it.
class QXAccessibilityList {
public:
    virtual ~QXAccessibilityList() = default;
    // Records the selection the list had when VoiceOver's focus arrived.
    virtual void noteVoiceOverLanding() = 0;
    // The row the list shows for the model of `uid`, or none.
    virtual QXAccessibilityListRow* rowForUID(const std::string& uid) = 0;
};

// The row that VoiceOver focused last, held weakly; none until a row records itself.
std::weak_ptr<platform::appkit::View>& QXVoiceOverFocusedRow();
// The first row, among the lists at or below `container`, that shows the
// model of `uid`, is not hidden and is still placed in its list; none otherwise.
QXAccessibilityListRow* QXAccessibilityRowElementForUID(platform::appkit::View& container, const std::string& uid);

// The text object that edits a text field in its place, while it does.
class QXAccessibilityFieldEditor {
public:
    virtual ~QXAccessibilityFieldEditor() = default;
    virtual bool isFieldEditor() const = 0;
    // The view it edits for.
    virtual std::weak_ptr<platform::appkit::View> fieldEditorDelegate() const = 0;
};

// The nearest list row above `view` (not `view` itself), or none.
QXAccessibilityListRow* QXEnclosingAccessibilityListRow(platform::appkit::View& view);

// A label with one inline link, whose link and text are elements of their own.
class QXAccessibilityLinkLabel {
public:
    virtual ~QXAccessibilityLinkLabel() = default;
    virtual bool hasLinkURL() const = 0;
    // The link's bounding rectangle in the view's coordinates; none without link text or glyphs.
    virtual std::optional<CGRect> linkRects() const = 0;
};

// The in-place editable text field's host, named for what a press does.
class QXAccessibilityRenameSource {
public:
    virtual ~QXAccessibilityRenameSource() = default;
    // "Rename" for an empty text, else "Rename “" + text + "”".
    virtual std::string renameActionName() const = 0;
};

// The focus the icon grid gave itself while VoiceOver ran, held until its
// deadline (system uptime), so that VoiceOver's own focus does not take it back.
struct QXProgrammaticFocus {
    std::weak_ptr<platform::appkit::View> view;
    platform::dispatch::MonotonicClock::time_point deadline {};

    static QXProgrammaticFocus& shared();
    // What the grid records when it moves the focus to itself: the view and now plus 0.6 s.
    static void record(const std::shared_ptr<platform::appkit::View>& view);
};
