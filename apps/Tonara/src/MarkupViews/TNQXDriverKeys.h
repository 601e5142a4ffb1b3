// TNQXDriverKeys: the keys the rotation and scale drivers are attached to their views under.
#pragma once

// A behaviour driver is attached to its view as an associated object
// (the view's AssociatedObjects) under its class's key; code that must know
// whether a view is rotated or scaled by a driver asks under these. Any thread.

const void* QXRotationDriverAssociationKey();
const void* QXScaleDriverAssociationKey();
