// SourceRowsMarkup: the view and painter classes the source rows' markup names that this area makes, registered in
// one call.
#pragma once

// Once per process, on the main thread; the application's start-up
// (TNInstallApplicationMarkup) calls it.
void TNQXRegisterSourceRowsMarkup();
