// SPDX-License-Identifier: MIT
#include "PictureControl.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

PictureControl::PictureControl(QWidget* parent)
    : QWidget(parent)
{
    // The whole control is painted here: the surface and the window colour.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

PictureControl::~PictureControl() = default;

int PictureControl::Width() const { return qRound(width() * devicePixelRatio()); }

int PictureControl::Height() const { return qRound(height() * devicePixelRatio()); }

void PictureControl::makeSurface(void (*paintAll)(sg::Canvas&))
{
    if (m_surface)
        return;
    m_surface = std::make_unique<sg::Raster>(Width(), Height(), sg::Raster::Unfilled {});
    m_canvas = std::make_unique<sg::Canvas>(*m_surface);
    paintAll(*m_canvas);
}

sg::Canvas& PictureControl::Canvas()
{
    if (!m_surface) {
        m_surface = std::make_unique<sg::Raster>(Width(), Height());
        m_canvas = std::make_unique<sg::Canvas>(*m_surface);
    }
    return *m_canvas;
}

QImage PictureControl::surfaceImage()
{
    if (!m_surface)
        return QImage();
    // The raster's pixels are already laid out as RGB32: show them in place.
    // The image must not be read-only, or setting its ratio would copy it.
    QImage image(reinterpret_cast<uchar*>(m_surface->data()), m_surface->width(), m_surface->height(),
        static_cast<qsizetype>(m_surface->width()) * 4, QImage::Format_RGB32);
    // Without the widget's ratio an image would cover 2 x 2 device pixels
    // per surface pixel at scale 2.
    image.setDevicePixelRatio(devicePixelRatio());
    return image;
}

void PictureControl::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().window());
    const QImage image = surfaceImage();
    if (!image.isNull())
        painter.drawImage(QPointF(0, 0), image);
}
