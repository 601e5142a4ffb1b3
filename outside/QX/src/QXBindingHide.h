// QXBindingHide: whether an element is hiding or showing its view from the view's "hide" or "shown" binding now.
#pragma once

// Main thread. An element follows those bindings through the view's
// vlSetHidden() without animation, as a plain request; a view whose own
// requests may animate (a disclosure) tells such a request from the
// unanimated first state a caller sets on purpose by asking here.

bool QXElementHidesFromBinding();
