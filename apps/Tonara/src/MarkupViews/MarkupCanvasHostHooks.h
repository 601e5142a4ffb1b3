// handCanvasHostHooks: what the preview canvas host needs of the markup's flex host and accessibility action list.
#pragma once

// Handed in once per process, with the flex host's class: the canvas host sits
// below both classes and reaches them only through these hooks. Main thread.
void handCanvasHostHooks();
