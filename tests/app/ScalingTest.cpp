// SPDX-License-Identifier: MIT
// The windows on screens of other densities: every control's position and
// size, and the main window's client size, scaled by the design's text height
// at the screen's dpi over 13, with Qt's own scaling off as in the program, so
// that the picture keeps one pixel per screen pixel. Run with QT_FONT_DPI at
// 96, 120, 144 and 192; each run checks the figures of its own dpi.

#include "FormScaling.h"
#include "Forms.h"
#include "PictureControl.h"
#include "SavePictureDialog.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QScreen>
#include <QtTest>

namespace {

// What the forms hold at one density, worked out by hand from the design's
// pixels: each value times the text height over 13, to the nearest pixel.
struct Expected {
    int textHeight;
    QSize image; // Image1 when the creation handler runs
    QSize dialog; // Form2's client size
    QMap<QString, QRect> controls;
    QMap<QString, QPoint> labels; // labels size themselves; only their place
    int fontPixels; // the forms' font, 11 px at 96 dpi
    int labelFontPixels; // the labels' font, 16 px at 96 dpi
    int itemHeight; // of the lists' drop-downs, 13 at 96 dpi
    QSize saveDialog; // its first size, 806 x 408 at 96 dpi, unless Qt's is larger
    int previewSide; // 176 at 96 dpi
};

QMap<QString, QRect> designedControls()
{
    QMap<QString, QRect> places;
    for (const sg::known::Place& place : sg::known::kDialogControlPlaces)
        places.insert(QString::fromLatin1(place.name), QRect(place.left, place.top, place.width, place.height));
    return places;
}

QMap<QString, QPoint> designedLabels()
{
    QMap<QString, QPoint> places;
    for (const sg::known::Place& place : sg::known::kDialogLabelPlaces)
        places.insert(QString::fromLatin1(place.name), QPoint(place.left, place.top));
    return places;
}

const QMap<int, Expected> kByDpi = {
    // The design's own pixels.
    { 96, { 13, { 862, 454 }, { 275, 65 }, designedControls(), designedLabels(), 11, 16, 13, { 806, 408 }, 176 } },
    // The worked example: text height 16, Image1 1061 x 559.
    { 120, { 16, { 1061, 559 }, { 338, 80 },
               { { "A", { 30, 20, 41, 26 } }, { "B", { 128, 20, 41, 26 } }, { "dm", { 30, 49, 90, 26 } },
                   { "hm", { 128, 49, 90, 26 } }, { "Button1", { 246, 10, 92, 31 } },
                   { "Button2", { 246, 49, 92, 31 } } },
               { { "Label1", { 79, 20 } }, { "Label2", { 177, 20 } } }, 14, 20, 16, { 992, 502 }, 217 } },
    { 144, { 20, { 1326, 698 }, { 423, 100 },
               { { "A", { 37, 25, 51, 32 } }, { "B", { 160, 25, 51, 32 } }, { "dm", { 37, 62, 112, 32 } },
                   { "hm", { 160, 62, 112, 32 } }, { "Button1", { 308, 12, 115, 38 } },
                   { "Button2", { 308, 62, 115, 38 } } },
               { { "Label1", { 98, 25 } }, { "Label2", { 222, 25 } } }, 17, 24, 20, { 1240, 628 }, 271 } },
    { 192, { 26, { 1724, 908 }, { 550, 130 },
               { { "A", { 48, 32, 66, 42 } }, { "B", { 208, 32, 66, 42 } }, { "dm", { 48, 80, 146, 42 } },
                   { "hm", { 208, 80, 146, 42 } }, { "Button1", { 400, 16, 150, 50 } },
                   { "Button2", { 400, 80, 150, 50 } } },
               { { "Label1", { 128, 32 } }, { "Label2", { 288, 32 } } }, 22, 32, 26, { 1612, 816 }, 352 } },
};

// The first size Qt gives its own file dialog, made as the program makes
// its one, with the preview pane and the layout's spacing beside the list:
// the program never makes the dialog smaller than that. It is Qt's, and
// differs between versions (624 pixels wide in Qt 6.4, 632 in Qt 6.8).
QSize qtFirstSizeWithPreview(QWidget* parent, int previewSide)
{
    const bool nativeDialogsWereOff = QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    QFileDialog bare(parent);
    bare.setOption(QFileDialog::DontUseNativeDialog);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, nativeDialogsWereOff);
    bare.setAcceptMode(QFileDialog::AcceptSave);
    auto* grid = qobject_cast<QGridLayout*>(bare.layout());
    const int spacing = grid ? qMax(grid->horizontalSpacing(), 0) : 0;
    return QSize(bare.width() + spacing + previewSide, bare.height());
}

} // namespace

class ScalingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
        qInfo("screen at %d dpi", m_dpi);
        if (!kByDpi.contains(m_dpi))
            QFAIL(qPrintable(QStringLiteral("no figures for %1 dpi; run with QT_FONT_DPI 96, 120, 144 or 192").arg(m_dpi)));
        m_expected = kByDpi.value(m_dpi);
    }

    void textHeightOfTheDesign()
    {
        QCOMPARE(designTextHeight(double(m_dpi)), m_expected.textHeight);
        QWidget probe;
        QCOMPARE(designTextHeight(&probe), m_expected.textHeight);
    }

    void qtScalesNothing()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.0);
    }

    void pictureAreaWhenTheWindowIsMade()
    {
        TForm1 form;
        auto* image = form.findChild<PictureControl*>(QStringLiteral("Image1"));
        QVERIFY(image);
        QCOMPARE(image->size(), m_expected.image);
        // Made by the creation handler at that size, one pixel per screen pixel.
        const sg::Raster& surface = image->Canvas().raster();
        QCOMPARE(QSize(surface.width(), surface.height()), m_expected.image);
        QCOMPARE(image->devicePixelRatio(), 1.0);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(image->size(), m_expected.image);
        const QImage shot = image->grab().toImage();
        QCOMPARE(shot.size(), m_expected.image);
    }

    void dialogControls()
    {
        TForm2 form;
        QCOMPARE(form.size(), m_expected.dialog);
        for (auto it = m_expected.controls.cbegin(); it != m_expected.controls.cend(); ++it) {
            QWidget* control = form.findChild<QWidget*>(it.key());
            QVERIFY2(control, qPrintable(it.key()));
            QCOMPARE(control->geometry(), it.value());
        }
        for (auto it = m_expected.labels.cbegin(); it != m_expected.labels.cend(); ++it) {
            auto* label = form.findChild<QLabel*>(it.key());
            QVERIFY2(label, qPrintable(it.key()));
            QCOMPARE(label->pos(), it.value());
            QCOMPARE(label->size(), label->sizeHint());
        }
        // Each list's text still fits its field (2 pixels in from each side,
        // a pixel for the cursor).
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (QComboBox* list : listsOf(&form)) {
            QVERIFY(list && list->lineEdit());
            const int width = list->lineEdit()->fontMetrics().horizontalAdvance(list->currentText());
            QVERIFY2(width + 2 * 2 + 1 <= list->lineEdit()->contentsRect().width(),
                qPrintable(QStringLiteral("\"%1\" does not fit its field").arg(list->currentText())));
        }
    }

    // The save dialog opens at its size at 96 dpi, scaled, and its preview
    // is scaled with it.
    void saveDialogFirstSize()
    {
        TForm1 main;
        SavePictureDialog dialog(&main);
        QFileDialog* files = dialog.fileDialog();
        QVERIFY(files);
        // The design's size scaled, or Qt's own where that is larger.
        const QSize qtSize = qtFirstSizeWithPreview(&main, m_expected.previewSide);
        const QSize expected = m_expected.saveDialog.expandedTo(qtSize);
        qInfo("design %dx%d, Qt's with the preview %dx%d", m_expected.saveDialog.width(), m_expected.saveDialog.height(),
            qtSize.width(), qtSize.height());
        QCOMPARE(files->size(), expected);
        auto* preview = files->findChild<QWidget*>(QStringLiteral("preview"));
        QVERIFY(preview);
        QCOMPARE(preview->size(), QSize(m_expected.previewSide, m_expected.previewSide));
        files->show();
        QVERIFY(QTest::qWaitForWindowExposed(files));
        QCOMPARE(files->size(), expected);
        files->hide();
    }

    // Each item of a drop-down is the design's 13 pixels high, scaled, and
    // the drop-down of A or B shows all seven.
    void dropDownItemHeight()
    {
        TForm2 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (QComboBox* list : listsOf(&form)) {
            QVERIFY(list);
            list->showPopup();
            QAbstractItemView* view = list->view();
            QTRY_VERIFY(view->isVisible());
            for (int row = 0; row < list->count(); ++row) {
                const int height = view->visualRect(view->model()->index(row, 0)).height();
                QVERIFY2(height == m_expected.itemHeight,
                    qPrintable(QStringLiteral("%1, item %2: %3 px high, not %4")
                                   .arg(list->objectName()).arg(row).arg(height).arg(m_expected.itemHeight)));
            }
            QVERIFY(view->viewport()->height() >= list->count() * m_expected.itemHeight);
            QVERIFY(view->viewport()->height() < (list->count() + 1) * m_expected.itemHeight);
            list->hidePopup();
            QTRY_VERIFY(!view->isVisible());
        }
    }

    // The design's font heights in whole pixels (11 for the forms, 16 for the
    // labels) times the dpi over 96, to the nearest pixel, halves up.
    void fontsInPixels()
    {
        TForm1 main;
        TForm2 dialog;
        const QList<std::pair<QWidget*, int>> fonts = { { &main, m_expected.fontPixels },
            { &dialog, m_expected.fontPixels }, { dialog.findChild<QWidget*>(QStringLiteral("A")), m_expected.fontPixels },
            { dialog.findChild<QLabel*>(QStringLiteral("Label1")), m_expected.labelFontPixels },
            { dialog.findChild<QLabel*>(QStringLiteral("Label2")), m_expected.labelFontPixels } };
        for (const auto& [widget, pixels] : fonts) {
            QVERIFY(widget);
            const QString name = widget->objectName();
            QVERIFY2(widget->font().pixelSize() == pixels,
                qPrintable(QStringLiteral("%1: font of %2 px (%3 pt), not %4 px")
                               .arg(name).arg(widget->font().pixelSize()).arg(widget->font().pointSizeF()).arg(pixels)));
            QCOMPARE(QFontInfo(widget->font()).pixelSize(), pixels);
        }
    }

private:
    int m_dpi = 0;
    Expected m_expected;
};

int main(int argc, char** argv)
{
    keepQtFromScaling(); // as the program does, before Qt starts
    QApplication application(argc, argv);
    ScalingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ScalingTest.moc"
