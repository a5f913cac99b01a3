// SPDX-License-Identifier: MIT
// The "Novy" command: the dialog shown modally, then the curve traced for the
// picture area's current size in device pixels. Run at scale factors 1, 1.5
// and 2; the pixels of the worked runs are checked where they are defined, at
// scale 1.

#include "CompletingComboBox.h"
#include "Forms.h"
#include "plot/GraphParams.h"
#include "KnownValues.h"
#include "Modal.h"
#include "PictureControl.h"
#include "plot/PlotFrame.h"
#include "QtDifferences.h"
#include "plot/SineTrace.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <optional>
#include <vector>

namespace {

// The surface a fresh window would hold after these curves, each traced for
// a picture area of width x height on a surface of the given size.
sg::Raster expectedSurface(QSize surface, const std::vector<sg::Curve>& curves, int width, int height)
{
    sg::Raster raster(surface.width(), surface.height());
    sg::Canvas canvas(raster);
    sg::preparePlot(canvas);
    for (const sg::Curve& curve : curves)
        traceCurve(canvas, curve, width, height);
    return raster;
}

} // namespace

Q_DECLARE_METATYPE(sg::Curve)

class NovyTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { reportDevicePixelRatio(); }

    void init()
    {
        forms.emplace();
        Image1 = Form1->findChild<PictureControl*>(QStringLiteral("Image1"));
        Novy1 = Form1->findChild<QAction*>(QStringLiteral("Novy1"));
        QVERIFY(Image1 && Novy1);
        Form1->show();
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        surfaceSize = QSize(Image1->Canvas().raster().width(), Image1->Canvas().raster().height());
    }
    void cleanup() { forms.reset(); }

    void drawsTheCoresCurve_data()
    {
        QTest::addColumn<sg::Curve>("curve");
        QTest::newRow("3, 1, -3pi to 3pi") << sg::Curve { 3, 1, 0, 2 };
        QTest::newRow("-2, 3, 0 to pi") << sg::Curve { -2, 3, 3, 0 };
        QTest::newRow("1, 0, -pi to 2pi") << sg::Curve { 1, 0, 2, 1 };
        QTest::newRow("-3, -3, -2pi to pi") << sg::Curve { -3, -3, 1, 0 };
    }
    void drawsTheCoresCurve()
    {
        QFETCH(sg::Curve, curve);
        novy(curve);
        const QString difference = rasterDifference(Image1->Canvas().raster(),
            expectedSurface(surfaceSize, { curve }, Image1->Width(), Image1->Height()));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void knownRunsAtTheDesignedSize_data()
    {
        QTest::addColumn<int>("run");
        for (std::size_t i = 0; i < sg::known::runs().size(); ++i) {
            const sg::known::Run& run = sg::known::runs()[i];
            QTest::addRow("%d, %d, limits %d, %d", run.curve.a, run.curve.b, run.curve.lower, run.curve.upper) << int(i);
        }
    }
    void knownRunsAtTheDesignedSize()
    {
        if (!qFuzzyCompare(Image1->devicePixelRatio(), 1.0))
            QSKIP("the designed pixels hold at scale 1");
        QFETCH(int, run);
        const sg::known::Run& known = sg::known::runs()[std::size_t(run)];
        novy(known.curve);
        const sg::Raster& surface = Image1->Canvas().raster();
        // Every known point but the very last starts a line, so it is
        // painted; the last one ends the last line and is not: it shows what
        // the prepared picture shows there (an axis or the background).
        std::vector<sg::Point> painted { known.first };
        painted.insert(painted.end(), known.following.begin(), known.following.end());
        painted.insert(painted.end(), known.ending.begin(), known.ending.end() - 1);
        for (const sg::Point& point : painted)
            QVERIFY2(surface.pixel(point.x, point.y) == sg::kBlack,
                qPrintable(QStringLiteral("(%1, %2) is not black").arg(point.x).arg(point.y)));
        const sg::Point last = known.ending.back();
        const sg::Raster prepared = expectedSurface(surfaceSize, {}, Image1->Width(), Image1->Height());
        QVERIFY2(surface.pixel(last.x, last.y) == prepared.pixel(last.x, last.y),
            qPrintable(QStringLiteral("the last point (%1, %2) is painted").arg(last.x).arg(last.y)));
    }

    void curvesAccumulate()
    {
        novy({ 3, 1, 0, 2 });
        novy({ -2, 3, 3, 0 });
        const QString difference = rasterDifference(Image1->Canvas().raster(),
            expectedSurface(surfaceSize, { { 3, 1, 0, 2 }, { -2, 3, 3, 0 } }, Image1->Width(), Image1->Height()));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void sameCurveAgainChangesNothing()
    {
        novy({ 2, -1, 2, 2 });
        const sg::Raster once = Image1->Canvas().raster();
        // The dialog keeps its selections: Ok at once draws the same curve.
        whenModal<TForm2>([](TForm2* shown) { shown->findChild<QPushButton*>(QStringLiteral("Button1"))->click(); });
        Novy1->trigger();
        QVERIFY(Image1->Canvas().raster() == once);
        QVERIFY(once != expectedSurface(surfaceSize, {}, Image1->Width(), Image1->Height()));
    }

    void cancelOrCloseBoxDrawsNothing_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Cancel") << false;
        QTest::newRow("close box") << true;
    }
    void cancelOrCloseBoxDrawsNothing()
    {
        QFETCH(bool, closeBox);
        const sg::Raster before = Image1->Canvas().raster();
        whenModal<TForm2>([closeBox](TForm2* shown) {
            choose(shown, { 3, 1, 0, 2 });
            if (closeBox)
                shown->close();
            else
                shown->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
        });
        Novy1->trigger();
        QVERIFY(Form2->isHidden());
        QCOMPARE(rasterDifference(Image1->Canvas().raster(), before), QString());
    }

    void throughTheMenuAndTheDialogWithKeys()
    {
        whenModal<TForm2>([](TForm2*) {
            for (const char* keys : { "3", "1", "-3", "3" }) {
                QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(keys));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // Ok has the focus
        });
        QTest::keyClick(Form1, Qt::Key_G, Qt::AltModifier);
        QMenu* Graf1 = Form1->findChild<QMenu*>(QStringLiteral("Graf1"));
        QTRY_VERIFY(Graf1->isVisible());
        QTest::keyClick(Graf1, Qt::Key_N);
        QTRY_VERIFY(Form2->isHidden());
        const QString difference = rasterDifference(Image1->Canvas().raster(),
            expectedSurface(surfaceSize, { { 3, 1, 0, 2 } }, Image1->Width(), Image1->Height()));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void pictureAreaRepaintsAfterTheCommand()
    {
        PaintCounter counter;
        Image1->installEventFilter(&counter);
        QCoreApplication::processEvents();
        counter.paints = 0;
        novy({ 1, 2, 0, 2 });
        QTRY_VERIFY(counter.paints > 0);
        // And what it paints is the surface, one to one.
        const QImage shot = Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const sg::Raster& surface = Image1->Canvas().raster();
        QCOMPARE(shot.size(), QSize(surface.width(), surface.height()));
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixel(x, y) != surface.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) differs on screen").arg(x).arg(y)));
    }

    void tracesForTheResizedPictureArea_data()
    {
        QTest::addColumn<QSize>("grow");
        QTest::newRow("smaller") << QSize(-262, -154);
        QTest::newRow("larger") << QSize(138, 146);
    }
    void tracesForTheResizedPictureArea()
    {
        QFETCH(QSize, grow);
        Form1->resize(Form1->size() + grow);
        QTRY_COMPARE(Image1->size(), QSize(862, 454) + grow);
        novy({ 3, 1, 0, 2 });
        // The surface keeps its size; the curve is scaled to the new area
        // and whatever falls beyond the surface is lost.
        const QString difference = rasterDifference(Image1->Canvas().raster(),
            expectedSurface(surfaceSize, { { 3, 1, 0, 2 } }, Image1->Width(), Image1->Height()));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QVERIFY(Image1->Width() != surfaceSize.width());
    }

    void zeroHeightPutsEveryPointOnRowZero()
    {
        // The window shrunk until only its menu bar is left.
        Form1->resize(Form1->width(), Form1->menuBar()->height());
        QTRY_COMPARE(Image1->Height(), 0);
        QCOMPARE(Image1->Width(), surfaceSize.width());
        novy({ 3, 1, 0, 2 });
        const sg::Raster expected = expectedSurface(surfaceSize, { { 3, 1, 0, 2 } }, surfaceSize.width(), 0);
        const QString difference = rasterDifference(Image1->Canvas().raster(), expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        // All of it on row 0, from the first column to the one before the last.
        for (int x = 0; x < surfaceSize.width(); ++x)
            QCOMPARE(Image1->Canvas().raster().pixel(x, 0), x < surfaceSize.width() - 1 ? sg::kBlack : sg::kWhite);
    }

    void zeroWidthShowsTheDivisionError()
    {
        // The picture area squeezed to nothing, as a window can be.
        Image1->resize(0, Image1->height());
        QCOMPARE(Image1->Width(), 0);
        const sg::Raster before = Image1->Canvas().raster();

        QString text;
        QString title;
        whenModal<TForm2>([](TForm2* shown) {
            choose(shown, { 3, 1, 0, 2 });
            shown->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        });
        whenModal<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            title = box->windowTitle();
            box->button(QMessageBox::Ok)->click();
        });
        Novy1->trigger();

        QCOMPARE(text, QStringLiteral("Floating point division by zero."));
        QCOMPARE(title, QStringLiteral("Novytest"));
        QCOMPARE(rasterDifference(Image1->Canvas().raster(), before), QString());
        QVERIFY(Form1->isVisible());
    }

private:
    static void choose(TForm2* form, const sg::Curve& curve)
    {
        const std::vector<CompletingComboBox*> lists = listsOf(form);
        const std::array<int, 4> indices = listIndices(curve);
        for (std::size_t i = 0; i < indices.size(); ++i)
            lists[i]->setCurrentIndex(indices[i]);
    }

    // Novy with the curve chosen in the dialog and Ok pressed.
    void novy(const sg::Curve& curve)
    {
        whenModal<TForm2>([curve](TForm2* shown) {
            choose(shown, curve);
            QTest::mouseClick(shown->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
        });
        Novy1->trigger();
        QVERIFY(Form2->isHidden());
    }

    std::optional<Forms> forms;
    PictureControl* Image1 = nullptr;
    QAction* Novy1 = nullptr;
    QSize surfaceSize;
};

QTEST_MAIN(NovyTest)
#include "NovyTest.moc"
