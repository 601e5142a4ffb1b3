// TNApplicationMarkup: everything the application's markup draws with, installed in one start-up step that the
// application and every tool drawing its windows share.
#pragma once

// Installs, once per process, on the main thread: every markup view class
// and painter the application's areas register, the modifier run time, the
// named colour palette, the main bundle's assets and template images, and the
// markup of the Audio Devices, Output Groups and Settings windows. The
// application runs it first in its launch; a tool runs it where the
// application would, with the application's bundle as the main bundle.
// Later calls do nothing.
//
//     TNInstallApplicationMarkup();
//     auto view = vlObjectFromInfo<QXView>(info, "QXView");   // any class the application's markup names

void TNInstallApplicationMarkup();
