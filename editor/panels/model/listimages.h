// The images of the model lists (bitmap 135): an eye, then an empty image.
#pragma once

#include <QIcon>
#include <QList>

// Bitmap 135 cut into 16-pixel images, magenta made transparent.
QList<QIcon> ModelListImages();
