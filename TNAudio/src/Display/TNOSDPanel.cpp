// TNAudioOSD::TNOSDPanel: the initialiser that passes through to the panel.
#include "TNOSDPanel.h"

TNAudioOSD::TNOSDPanel::TNOSDPanel(Key key, CGRect contentRect, platform::appkit::WindowStyleMask style, Backing backing, bool defer)
    : Panel(key, contentRect, style), m_backing(backing), m_deferred(defer)
{
}
