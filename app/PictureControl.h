// SPDX-License-Identifier: MIT
#pragma once
// The picture area of the main window. It holds the drawing surface, a raster
// made once, by makeSurface() or else the first time Canvas() is asked for,
// at the control's size then in device pixels, and never resized afterwards.
// It shows the surface unscaled from its top-left corner, one surface pixel
// per device pixel, with the window colour beyond it and the surface cut off
// where the control is smaller. Width() and Height() are the control's size
// in device pixels, which is what the drawing reads; the coordinate frame
// lives in the core.

#include "plot/Canvas.h"
#include "plot/Raster.h"

#include <QImage>
#include <QWidget>

#include <memory>

class PictureControl : public QWidget {
    Q_OBJECT

public:
    explicit PictureControl(QWidget* parent = nullptr);
    ~PictureControl() override;

    int Width() const;
    int Height() const;

    // Makes the surface, unless it exists, and has paintAll paint it. The
    // pixels are not set beforehand, so paintAll must set every one of them
    // (as sg::preparePlot does): each is then written once, not twice.
    void makeSurface(void (*paintAll)(sg::Canvas&));

    // The canvas of the surface; the first call makes the surface, white,
    // if makeSurface() has not.
    sg::Canvas& Canvas();

    // The surface as the control paints it: an image over the raster's own
    // memory (no copy) at the control's device pixel ratio; null before the
    // surface exists.
    QImage surfaceImage();

    // Shows the surface's current content at the next repaint.
    void surfaceChanged() { update(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<sg::Raster> m_surface;
    std::unique_ptr<sg::Canvas> m_canvas;
};
