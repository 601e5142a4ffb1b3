// QXElementFaceModels: a recycled row's face models resolved again for its new model, and inherited models passed down.
#pragma once

// Main thread. A list that attaches a recycled row to another model calls
// QXElementRefreshFaceModels on the row's element and updates the element
// when it answers true. A child whose info binds a face ("qxFaceModel" with
// "qxFaceModelKeyPath") takes the face of the new model; children that
// shared the old face take the new one; a child with a face of its own
// keeps it.

class QXElement;
class QXModelBase;

// True when some element below changed its model.
bool QXElementRefreshFaceModels(QXElement& element);
// Hands `element`'s model to its children that had none or had `previous`, down the tree.
void QXElementPropagateModel(QXElement& element, const QXModelBase* previous);
