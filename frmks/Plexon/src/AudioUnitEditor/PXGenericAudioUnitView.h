// PXGenericAudioUnitView: the generic editor of an Audio Unit: a list of its writable parameters, grouped under
// disclosure headers, narrowed by a filter as the user types.
#pragma once

// Made from the info "GenericAUView" with the editor's model (the node, or a
// model answering "node" with it). The list is built once, as soon as both a
// model and a loaded unit are there: at the attach, at the unit's loaded
// notice or on entering a window, whichever comes first with the unit
// loaded. Each change of the filter (its text, or a group opened or closed)
// saves the expansion into the node while nothing is filtered, and updates
// the list once on the next turn of the main queue, a growth then gliding
// once; a filter that matches nothing shows the "GenericAUNoMatchesLabel"
// label, announced when it first shows. While filtering, the list keeps the
// height it had when filtering began.
//
// For the keyboard, the left and right arrows close and open the group that
// holds the focus; every row is refreshed in full when it enters a window;
// the accessibility children are gathered from the rows; and while VoiceOver
// runs, the element it focuses is scrolled into view (not while a press is
// tracked). The list itself never takes the focus. Once built it offers a
// marquee across its sliders to a drag handed over from a group's header.
// Main thread only.
//
//     auto list = vlObjectFromInfo<PXGenericAudioUnitView>(QXInfo::infoForKey("GenericAUView"), "QXView").value();
//     vlAttachViewsToModel(*list, node);   // built once the unit has loaded
//     list->itemsFilter()->setFilterText("gain");

#include <memory>
#include <optional>
#include <string>

#include "PXGenericAUItems.h"
#include "QXModelObserver.h"
#include "QXNewListView.h"
#include "QXSliderMarqueeDragger.h"
#include "platform/AppKit/AccessibilityObject.h"
#include "platform/Observation/NotificationCenter.h"

class PXAudioUnitNode;
class PXGenericAUGroup;
class QXInfoElement;
class VLAUInstance;

class PXGenericAudioUnitView : public QXNewListView, public QXSliderMarqueeHost, private QXModelObserver {
public:
    // Under "PXGenericAudioUnitView", for the markup; the rows' class with it.
    static void registerInfoClass();
    explicit PXGenericAudioUnitView(CGRect frame = CGRectZero);
    ~PXGenericAudioUnitView() override;
    std::string className() const override { return "PXGenericAudioUnitView"; }

    // None until the list is built.
    const std::shared_ptr<QXModelFilter>& itemsFilter() const { return listFilter(); }
    const std::shared_ptr<QXModelTree>& itemsRoot() const { return m_itemsRoot; }
    const std::optional<PXGenericAUItems>& items() const { return m_items; }
    bool hasMadeView() const { return m_items.has_value(); }
    double naturalWidth() const { return m_naturalWidth; }
    double filterHeightFloor() const { return m_filterHeightFloor; }
    // The no-matches label while it shows.
    std::shared_ptr<QXView> noMatchesView() const;

    // The node of the view's model, when it is an Audio Unit node.
    std::shared_ptr<PXAudioUnitNode> audioUnitNode() const;
    std::shared_ptr<VLAUInstance> audioUnitInstance() const;

    // The rows showing `item` shown again.
    void parameterValueChanged(PXGenericAUParameter& item);

    void vlDidAttachToModel() override;
    bool vlUpdateCustom() override;
    void viewDidMoveToWindow() override;
    void setListSubviews(const std::vector<std::shared_ptr<platform::appkit::View>>& views) override;
    // The filter's height floor, the one gliding growth and the size the container fits.
    void setListFrameSize(CGSize size) override;
    CGSize intrinsicContentSize() const override;
    bool mouseDownCanMoveWindow() const override { return false; }
    bool acceptsFirstResponder() const override { return false; }
    bool canBecomeKeyView() const override { return false; }

    // The group around the window's first responder, when that is a view inside the list.
    std::shared_ptr<PXGenericAUGroup> focusedGroup() const;
    // The arrows fold the focused group; other keys go on up the chain.
    void keyDown(const platform::appkit::Event& event) override;
    // The part a scroll view shows, while the list is in a window and a scroll view; empty otherwise.
    CGRect listVisibleRect() const;
    std::optional<platform::appkit::AccessibilityElements> accessibilityChildren() const override;
    // A row and everything below it shown afresh, when it is in a window.
    static void refreshRowForWindow(platform::appkit::View& row);
    void viewWillMoveToSuperview(platform::appkit::View* superview) override;
    void viewFrameDidChange(CGRect oldFrame) override;

    // None before the list is built: there are no sliders to sweep.
    std::shared_ptr<QXSliderMarqueeDragger> makeMarqueeDragger() override;

    // Builds the list when it is not built and the unit has loaded; true when it did.
    bool loadGenericControlIfNeeded();

private:
    void modelDidChange(QXModelBase& model) override;
    void accessibilityFocusedElementDidChange(const platform::observation::Notification& notice);
    void followClipView(const std::shared_ptr<platform::appkit::View>& clip);
    void setNeedsKeyViewLoop();
    void itemsFilterChanged();
    void updateNoMatches();
    void placeNoMatches();
    double clipVisibleHeight() const;

    std::shared_ptr<QXModelTree> m_itemsRoot;
    std::optional<PXGenericAUItems> m_items;
    bool m_groupUpdatePending = false;
    bool m_glidesGrowth = false;
    double m_naturalWidth = 0;
    double m_filterHeightFloor = 0;
    std::optional<CGSize> m_specifiedSize;
    std::unique_ptr<QXInfoElement> m_noMatches;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_loadedObserver;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_focusObserver;
    std::vector<std::shared_ptr<platform::observation::NotificationCenter::Observer>> m_clipObservers;
    std::weak_ptr<platform::appkit::View> m_observedClip;
    bool m_keyViewLoopPending = false;
};
