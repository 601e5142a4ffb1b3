// ValueWidgets: the widgets that show and choose values, bound to their class names together.
#pragma once

// Binds the counting label and the segmented control to their class names, once per process. Any
// thread; views are made on the main thread.
void TNQXRegisterValueWidgets();
