#pragma once

#include <QPaintDevice>
#include <QSizeF>

// The size of what a painter paints on, in logical pixels: a widget counts those already,
// whatever its screen's scaling; images and pixmaps count their own pixels.
inline QSizeF logicalSizeOf(const QPaintDevice &device)
{
    const double perUnit = device.devType() == QInternal::Widget ? 1 : device.devicePixelRatioF();
    return QSizeF(device.width() / perUnit, device.height() / perUnit);
}
