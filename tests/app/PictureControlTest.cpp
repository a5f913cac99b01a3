// SPDX-License-Identifier: MIT
// The picture control: its size in device pixels, the surface made once at
// that size, and the surface shown one pixel per device pixel from the top-left
// corner, with the window colour beyond it. Run at scale factors 1, 1.5 and 2.

#include "Forms.h"
#include "PictureControl.h"
#include "QtDifferences.h"

#include "plot/PlotFrame.h"

#include <QPalette>
#include <QtTest>

#include <cstdint>

namespace {

// Checks the control's surface and what it paints, starting from a fresh control of 60 x 40
// logical pixels for each test. The first call of Canvas() makes the surface at the control's size
// at that moment, and later resizes leave it alone, so the order of Canvas() and resize() matters.
// The painting tests grab the widget as an image and let shotDifference() compare it with the
// raster, given the colour expected beyond the surface.
constexpr std::uint32_t kRed = 0xffff0000u;
constexpr std::uint32_t kGreen = 0xff00ff00u;
constexpr std::uint32_t kBlue = 0xff0000ffu;
// Each channel differs (12, 34, 56), so swapped colour channels would show.
constexpr std::uint32_t kOdd = 0xff123456u;

// Axes plus four differently coloured corners and a mark near the top left,
// so that a flip, a shift or a scaling shows at once.
void markSurface(sg::Canvas& canvas)
{
    // The picture is prepared first so that the marks lie on top of it.
    sg::preparePlot(canvas);
    sg::Raster& raster = canvas.raster();
    const int w = raster.width();
    const int h = raster.height();
    raster.setPixel(0, 0, kRed);
    raster.setPixel(w - 1, 0, kGreen);
    raster.setPixel(0, h - 1, kBlue);
    raster.setPixel(w - 1, h - 1, kOdd);
    // Two neighbours of different colours, away from the diagonal: a shift by one pixel, blending
    // or swapped axes would change them.
    raster.setPixel(2, 1, kOdd);
    raster.setPixel(3, 1, kRed);
}

// In Format_RGB32 a pixel reads as 0xffRRGGBB, the same form as the constants above, so the
// numbers can be compared directly.
QImage grabbed(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

} // namespace

class PictureControlTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { reportDevicePixelRatio(); }

    void init()
    {
        control = new PictureControl;
        control->resize(60, 40);
        control->show();
        QVERIFY(QTest::qWaitForWindowExposed(control));
        // Read once the window is exposed; the expected sizes in the tests are worked out from it.
        ratio = control->devicePixelRatio();
    }
    void cleanup() { delete control; }

    void sizeIsInDevicePixels()
    {
        // At scale 1.5 the 60 x 40 control is 90 x 60 device pixels.
        QCOMPARE(control->Width(), qRound(60 * ratio));
        QCOMPARE(control->Height(), qRound(40 * ratio));
        if (qFuzzyCompare(ratio, 1.0)) {
            QCOMPARE(control->Width(), 60);
            QCOMPARE(control->Height(), 40);
        }
    }

    void surfaceIsMadeOnceAtTheControlsSize()
    {
        sg::Canvas& canvas = control->Canvas();
        QCOMPARE(canvas.raster().width(), control->Width());
        QCOMPARE(canvas.raster().height(), control->Height());
        const std::uint32_t* pixels = canvas.raster().data();

        // Wider and lower at once, so a surface that followed either dimension would be caught.
        // The unchanged data pointer also rules out a new buffer of the same size.
        control->resize(90, 20);
        QCOMPARE(&control->Canvas(), &canvas);
        QCOMPARE(control->Canvas().raster().width(), qRound(60 * ratio));
        QCOMPARE(control->Canvas().raster().height(), qRound(40 * ratio));
        QCOMPARE(control->Canvas().raster().data(), pixels);
    }

    void makeSurfaceHasItPaintedOnce()
    {
        static int calls;
        // A static keeps its value between calls, so the count is reset before use.
        calls = 0;
        auto paintAll = [](sg::Canvas& canvas) {
            ++calls;
            sg::preparePlot(canvas);
        };
        control->makeSurface(paintAll);
        QCOMPARE(calls, 1);
        const sg::Raster& surface = control->Canvas().raster();
        QCOMPARE(surface.width(), control->Width());
        QCOMPARE(surface.height(), control->Height());
        sg::Raster expected(surface.width(), surface.height());
        sg::Canvas canvas(expected);
        sg::preparePlot(canvas);
        QVERIFY(surface == expected);

        control->makeSurface(paintAll); // the surface exists: left as it is
        QCOMPARE(calls, 1);
        QCOMPARE(&control->Canvas().raster(), &surface);
    }

    void imageSharesTheSurfacesMemory()
    {
        // There is no image until Canvas() has made the surface on the next line.
        QVERIFY(control->surfaceImage().isNull());
        sg::Raster& raster = control->Canvas().raster();
        const QImage image = control->surfaceImage();
        // constBits() leaves the image's data where it is, while bits() could detach it and give
        // the address of a copy.
        QCOMPARE(image.constBits(), reinterpret_cast<const uchar*>(raster.data()));
        QCOMPARE(image.format(), QImage::Format_RGB32);
        QCOMPARE(image.size(), QSize(raster.width(), raster.height()));
        QCOMPARE(image.devicePixelRatio(), ratio);
    }

    void showsTheSurfaceOnePixelPerDevicePixel()
    {
        markSurface(control->Canvas());
        control->update();
        const QImage shot = grabbed(*control);
        QCOMPARE(shot.size(), QSize(control->Width(), control->Height()));
        // Shot and surface have the same size, so no pixel lies beyond the surface and the last
        // argument plays no part.
        const QString difference = shotDifference(shot, control->Canvas().raster(), 0);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void showsTheWindowColourBeyondTheSurface()
    {
        markSurface(control->Canvas());
        // The surface was made at 60 x 40 by the line above, which leaves a strip 20 wide on the
        // right and one 10 high at the bottom, in logical pixels.
        control->resize(80, 50);
        const QImage shot = grabbed(*control);
        QCOMPARE(shot.size(), QSize(qRound(80 * ratio), qRound(50 * ratio)));
        const QRgb window = control->palette().color(QPalette::Window).rgb();
        QVERIFY(window != QRgb(sg::kWhite)); // else the test could not tell them apart
        const QString difference = shotDifference(shot, control->Canvas().raster(), window);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void cutsTheSurfaceOffWhereTheControlIsSmaller()
    {
        markSurface(control->Canvas());
        // Smaller both ways, so the shot must equal the surface's top-left part, unscaled:
        // shrinking to fit would bring the other corner colours into view.
        control->resize(30, 25);
        const QImage shot = grabbed(*control);
        QCOMPARE(shot.size(), QSize(qRound(30 * ratio), qRound(25 * ratio)));
        const QString difference = shotDifference(shot, control->Canvas().raster(), 0);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void withoutSurfaceShowsTheWindowColour()
    {
        const QImage shot = grabbed(*control);
        const QRgb window = control->palette().color(QPalette::Window).rgb();
        // An empty raster makes every pixel count as beyond the surface. Canvas() must not be
        // called here, as it would create one.
        const sg::Raster none(0, 0);
        const QString difference = shotDifference(shot, none, window);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

private:
    PictureControl* control = nullptr;
    qreal ratio = 1;
};

QTEST_MAIN(PictureControlTest)
#include "PictureControlTest.moc"
