// PXAudioUnitView: the editor of an Audio Unit effect in its popover: the unit's own editor, or the generic
// parameter list, in the editor container, sized to it, with a parameter filter that slides in above the list.
#pragma once

// Made from the Audio Unit settings markup, bound to the node (or a model
// answering "node" with it). Each attach makes a new editor container
// (VLAUView) for the node's instance, whose generic provider makes the list
// from the info "GenericAUView"; the container gets the node's lock and the
// generic preference (the node's, VoiceOver running, or a unit without an
// editor of its own). The view sizes itself to the container or to a custom
// editor's frame once either side reaches 40 points, the strip's height
// added.
//
// Command-F, the Find menu item and showParameterFilter() open the filter
// strip while the generic list shows: the field from the info
// "GenericAUFilterField" slides down and fades in as the strip eases open
// over 0.2 s on the window's display link, its height on whole device
// pixels. Escape in the field clears its text first and hides the strip
// next; while VoiceOver runs the strip stays open (pinned) and Escape in an
// empty field leaves it. Destruction ends every observation, the animation
// and the key monitor. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "PXAudioUnitViewRules.h"
#include "QXDrawView.h"
#include "platform/AppKit/Actions.h"
#include "platform/AppKit/Event.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/Observation/Observable.h"
#include "platform/QuartzCore/DisplayLink.h"

class PXAudioUnitNode;
class PXGenericAudioUnitView;
class QXInfoElement;
class QXTextField;
class VLAUView;

namespace platform::appkit {
class LayoutConstraint;
}

// The strip over the editor the filter field slides into; it clips what is outside it.
class PXFilterStripView : public platform::appkit::View {
public:
    explicit PXFilterStripView(CGRect frame = CGRectZero);
    std::string className() const override { return "PXFilterStripView"; }
};

class PXAudioUnitView : public QXDrawView,
                        public platform::appkit::ActionResponder,
                        public platform::appkit::MenuItemValidation {
public:
    static constexpr const char* kShowParameterFilterAction = "showParameterFilter:";
    static constexpr const char* kFindPanelAction = "performFindPanelAction:";

    // Under "PXAudioUnitView", with the generic list, its rows and the filter field.
    static void registerInfoClass();
    explicit PXAudioUnitView(CGRect frame = CGRectZero);
    ~PXAudioUnitView() override;
    std::string className() const override { return "PXAudioUnitView"; }

    std::shared_ptr<PXAudioUnitNode> audioUnitNode() const;
    const std::shared_ptr<VLAUView>& remoteView() const { return m_remoteView; }
    // The list while the container shows it, loaded.
    std::shared_ptr<PXGenericAudioUnitView> genericView() const;
    const std::shared_ptr<PXFilterStripView>& filterStrip() const { return m_filterStrip; }
    // The field while the filter is open.
    std::shared_ptr<QXTextField> filterField() const;
    double stripHeight() const { return m_stripHeight; }
    bool filterPinned() const { return m_filterPinned; }
    bool hasKeyMonitor() const { return m_keyMonitor != nullptr; }
    bool isAnimatingStrip() const { return m_stripLink != nullptr; }
    // What the view last asked to be: the editor's size, the strip added.
    const std::optional<CGSize>& specifiedSize() const { return m_specifiedSize; }
    PXAudioUnitViewRules::FilterFieldMetrics filterMetrics() const;

    void vlDidAttachToModel() override;
    bool vlUpdateCustom() override;
    std::vector<std::string> vlUpdateCustomStyles() const override;
    std::vector<std::shared_ptr<QXView>> vlChildren() const override;
    CGSize intrinsicContentSize() const override;
    void viewFrameDidChange(CGRect oldFrame) override;
    void viewDidMoveToWindow() override;

    void showParameterFilter() { openParameterFilter(true); }
    void hideParameterFilter();
    bool performKeyEquivalent(const platform::appkit::Event& event) override;
    bool respondsToAction(std::string_view action) const override;
    void performAction(std::string_view action, const platform::appkit::MenuItem& sender) override;
    bool validateMenuItem(const platform::appkit::MenuItem& item) override;

    // Escape in the field: true when it was used. Only an Escape meant for the view's window (or for
    // no window, while that one shows) counts: the key monitor hears every window's keys.
    bool handleFilterEscape(const platform::appkit::Event& event);

private:
    std::shared_ptr<platform::appkit::View> makeGenericView();
    // The scrollers the view's info describes ("qxVScrollbar", "qxHScrollbar"), given to the list's scroll view.
    void installGenericScrollers();
    void updateAUView();
    void updateSize();
    void layoutParts();
    void observeAudioUnitView(const std::shared_ptr<platform::appkit::View>& view);
    void genericViewResized();
    void openParameterFilter(bool focusing);
    void closeParameterFilter();
    void updatePinnedParameterFilter();
    bool pinsParameterFilter() const;
    void ensureFilterStrip();
    void pinRemoteView();
    // The strip's and the editor's constraints follow the strip's height, and the parts are placed.
    void stripHeightChanged();
    // An animation's frame: the window laid out, a markup window's event pass finished and laid out again.
    void layOutWindow();
    void animateFilterStrip(double to, std::function<void()> completion);
    void stopStripAnimation();
    void setFilterStripHeight(double height);
    void placeFilterField(double height);
    void removeKeyMonitor();
    bool fieldHasFocus() const;
    bool voiceOverRunning() const;

    std::shared_ptr<VLAUView> m_remoteView;
    std::weak_ptr<platform::appkit::View> m_observedEditor;
    std::unique_ptr<QXInfoElement> m_genericElement;
    std::shared_ptr<PXFilterStripView> m_filterStrip;
    std::unique_ptr<QXInfoElement> m_filterElement;
    std::shared_ptr<platform::appkit::EventMonitor> m_keyMonitor;
    bool m_filterPinned = false;
    bool m_resizePending = false;
    double m_stripHeight = 0;
    std::shared_ptr<platform::appkit::LayoutConstraint> m_stripHeightConstraint;
    std::shared_ptr<platform::appkit::LayoutConstraint> m_remoteWidthConstraint;
    std::shared_ptr<platform::appkit::LayoutConstraint> m_remoteHeightConstraint;
    std::optional<CGSize> m_specifiedSize;

    std::shared_ptr<platform::quartz::DisplayLink> m_stripLink;
    double m_stripFrom = 0;
    double m_stripTo = 0;
    std::optional<double> m_stripStart;
    std::function<void()> m_stripCompletion;

    std::shared_ptr<platform::observation::Observable::Observation> m_voiceOverObservation;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_loadedObserver;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_frameObserver;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_editorFrameObserver;
};
