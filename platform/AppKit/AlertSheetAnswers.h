// platform::appkit alert sheet answers: sheets left up until a test or a tool answers them, as a person would.
#pragma once

// By default a sheet is answered on the next main-queue turn with the
// application's scripted response (Application::setAlertResponse). While
// sheets are held, each one begun waits instead: its completion runs only
// when answerHeldAlertSheet() gives the response, so what happens while the
// sheet is up can be watched. Sheets are answered in the order they were
// begun. Main thread.
//
//     holdAlertSheets(true);
//     alert.beginSheetModalForWindow(window, done);   // nothing answered yet
//     answerHeldAlertSheet(Alert::kFirstButtonReturn + 1);   // done(1001) runs now

#include <cstddef>

namespace platform::appkit {

// Turning holding off leaves sheets already held waiting for their answer.
void holdAlertSheets(bool hold);
bool alertSheetsHeld();
size_t heldAlertSheetCount();
// Runs the oldest held sheet's completion with `response`, at once; false when none is held.
bool answerHeldAlertSheet(int response);
// Forgets every held sheet without answering it (a test's end).
void dropHeldAlertSheets();

} // namespace platform::appkit
