// ValueWidgets: the widgets that show and choose values, bound to their class names together.
#pragma once

// Binds the segmented control to its class name, once per process. Any
// thread; views are made on the main thread.
void TNQXRegisterValueWidgets();
