// QXContextMenuClickGuard: the uptime noted when a menu is handed out.
#include "QXContextMenuClickGuard.h"

#include "platform/Dispatch/Uptime.h"

void QXContextMenuClickGuard::noteMenuHandedOut()
{
    m_menuOpenedAt = platform::dispatch::systemUptime();
}
