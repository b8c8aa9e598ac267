#pragma once

#include <QRgb>

// Blending premultiplied ARGB pixels by hand, with the raster engine's own rounding, where
// drawing through a painter would cost more than the pixels themselves.
namespace pixelblend {

// Each channel of a premultiplied pixel times a / 255.
inline uint byteMul(uint pixel, uint a)
{
    uint redBlue = (pixel & 0xff00ff) * a;
    redBlue = ((redBlue + ((redBlue >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    uint alphaGreen = ((pixel >> 8) & 0xff00ff) * a;
    alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return alphaGreen | redBlue;
}

// Source over destination.
inline uint over(uint source, uint destination)
{
    return source + byteMul(destination, 255 - qAlpha(source));
}

} // namespace pixelblend
