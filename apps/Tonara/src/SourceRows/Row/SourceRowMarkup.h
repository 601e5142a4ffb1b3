// SourceRowMarkup: the view classes a source row's markup names that the row itself makes (its meter and its effect
// drop target), and the sections of its expansion, installed in one call.
#pragma once

// Once per process, on the main thread; the application's start-up
// (TNInstallApplicationMarkup) calls it.
void TNQXRegisterSourceRowMarkup();
