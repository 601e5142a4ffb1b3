// QXPopover: the layered content view, the three states and closing.
#include "QXPopover.h"

#include "QXElement.h"
#include "QXInfo.h"
#include "QXView.h"

using platform::appkit::View;

QXPopover::QXPopover(Key key, CGRect contentRect)
    : Window(key, contentRect, platform::appkit::kWindowStyleMaskBorderless)
    , m_content(std::make_shared<QXView>(CGRectMake(0, 0, contentRect.size.width, contentRect.size.height)))
    , m_payload(std::make_shared<QXView>(m_content->bounds()))
    , m_background(std::make_shared<View>(m_content->bounds()))
    , m_foreground(std::make_shared<View>(m_content->bounds()))
{
    m_content->addSubview(m_background);
    m_content->addSubview(m_payload);
    m_content->addSubview(m_foreground);
}

QXPopover::~QXPopover() = default;

platform::Result<void> QXPopover::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    if (!info)
        return platform::Error{QXInfoErrorDomain, 6, "no markup info for a " + className()};
    m_info = info;
    if (auto markup = info->childInfoForKey("qxContentView")) {
        auto payload = vlObjectFromInfo<QXView>(markup, "QXView");
        if (!payload)
            return payload.error();
        m_payload->removeFromSuperview();
        m_payload = *payload;
        m_payload->setFrame(m_content->bounds());
        m_content->addSubview(m_payload);
        // The payload's place between the layers.
        m_foreground->removeFromSuperview();
        m_content->addSubview(m_foreground);
    }
    return {};
}

void QXPopover::vlUpdate()
{
    m_content->vlHelper().updateView();
}

QXElement& QXPopover::vlHelper()
{
    return m_content->vlHelper();
}

void QXPopover::setState(int state)
{
    m_state = state;
}

void QXPopover::toggleTornOff()
{
    if (isTornOff())
        setState(kStateAttached);
    else if (m_canTearOff)
        setState(kStateTornOff);
}

void QXPopover::setShown(bool shown)
{
    m_shown = shown;
}

void QXPopover::show()
{
    setShown(true);
    orderFront();
}

void QXPopover::performClose(const void*)
{
    ++m_closes;
    setShown(false);
    orderOut();
}
