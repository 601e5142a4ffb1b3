// QXScrollView: following the clip view's bounds on behalf of the document view.
#include "QXScrollView.h"

#include "QXViewLookups.h"

using platform::appkit::kViewBoundsDidChangeNotification;
using platform::observation::NotificationCenter;

QXScrollView::QXScrollView(CGRect frame) : ScrollView(frame) { }

std::shared_ptr<QXScrollView> QXScrollView::create(CGRect frame)
{
    auto scroll = std::make_shared<QXScrollView>(frame);
    setUp(scroll);
    return scroll;
}

void QXScrollView::setUp(const std::shared_ptr<QXScrollView>& scroll)
{
    scroll->installContentView();
    auto& clip = *scroll->contentView();
    clip.setPostsBoundsChangedNotifications(true);
    // Heard at once, on the posting thread: the document places its rows before the scroll returns.
    scroll->m_boundsObserver = NotificationCenter::defaultCenter().addObserver(kViewBoundsDidChangeNotification, &clip,
        nullptr, [weak = std::weak_ptr<QXScrollView>(scroll)](const platform::observation::Notification&) {
            if (auto self = weak.lock())
                self->noteDocumentVisibleRectChanged();
        });
}

void QXScrollView::noteDocumentVisibleRectChanged()
{
    auto document = documentView();
    if (!document)
        return;
    auto* follower = vlVisibleRectFollower(*document);
    if (!follower)
        return;
    const auto& clip = contentView();
    CGRect visible = clip->documentVisibleRect();
    // A document that does not reach into the clip view (an empty one) shows nothing, from the clip's origin.
    if (CGRectIsNull(visible))
        visible = CGRectMake(clip->bounds().origin.x, clip->bounds().origin.y, clip->bounds().size.width, 0);
    follower->vlVisibleRectChanged(document->convertRectFromView(visible, clip.get()));
}

void QXScrollWheeler::startWithEvent(const platform::appkit::Event& event, platform::appkit::ScrollView& view)
{
    view.platformScrollWheel(event);
}
