// PXPopover: a node's popover window: its title from the node, its settings and presets views in their places,
// and notices when it shows and hides.
#pragma once

// Main thread. Made from the kind's "pxNodePopover" markup; its model is a
// PXPopoverModel (the content view's binding object holds it). A change of
// state tells the model, so that the header's buttons follow.
//
//     auto popover = vlObjectFromInfo<PXPopover>(info->childInfoForKey("pxNodePopover"), "PXPopover").value();
//     popover->insertConfigurationView(settings);   // into the view named "settingsContainer", edge to edge

#include "QXPopover.h"

#include <optional>
#include <string>
#include <vector>

class QXView;

inline constexpr const char* PXPopoverDidShowNotification = "PXPopoverDidShowNotification";
inline constexpr const char* PXPopoverDidHideNotification = "PXPopoverDidHideNotification";

class PXPopover : public QXPopover {
public:
    // Transparent around the outline its hosts draw.
    PXPopover(Key key, CGRect contentRect);
    std::string className() const override { return "PXPopover"; }
    // Joins the markup's classes under "PXPopover"; once is enough, more is harmless.
    static void registerInfoClass();

    // After the base: the outline's hosts filled with "pxBodyColor" and stroked with "pxOutlineColor" where the
    // markup gives them; the header's left stack ("pxLeftViews"), title ("pxTitleView", named "title") and right stack
    // ("pxRightViews") in the payload, lined up by the view named "header" when it is a PXPopoverHeader.
    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    void vlUpdate() override;
    void setState(int state) override;
    void setShown(bool shown) override;

    std::string accessibilityTitle() const;
    std::string accessibilityHelp() const;

    // Into the content's view named "settingsContainer" or "presetsContainer", its edges pinned to the container's,
    // and the key-view loop made afresh so that Tab reaches the new view's controls; false (and nothing added) when
    // the markup has no such view.
    bool insertConfigurationView(const std::shared_ptr<QXView>& view);
    bool insertPresetsView(const std::shared_ptr<QXView>& view);

    // The header's views placed again, after a button of theirs was hidden or shown.
    void lineUpHeader();
    // The markup views in the header's stacks, left then right. The stacks are the platform's views, so binding the
    // content view's tree does not reach them: whoever binds the popover binds these too.
    std::vector<std::shared_ptr<QXView>> stackedHeaderViews() const;

private:
    platform::Result<std::shared_ptr<platform::appkit::View>> loadSide(const QXInfo& info, const char* key);
    std::optional<std::string> displayName();
    bool insertInto(const char* containerName, const std::shared_ptr<QXView>& view);

    std::vector<std::weak_ptr<QXView>> m_stacked;
    // Keep the views put into containers on their containers' edges.
    std::vector<std::shared_ptr<void>> m_containerObservers;
};
