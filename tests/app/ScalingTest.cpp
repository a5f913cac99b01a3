// SPDX-License-Identifier: MIT
// The windows on screens of other densities: every control's position and
// size, and the main window's client size, scaled by the design's text
// height at the dpi the user's settings give the texts in device pixels,
// over 13, with Qt's own scaling off as in the program, so that the picture
// keeps one pixel per device pixel. Each run names that dpi in
// SINEGRAPH_SCREEN_DPI and checks its figures, all in device pixels: the
// runs at 120, 144 and 192 dpi by QT_FONT_DPI, and at 192 by a scale factor
// of 2 (QT_SCALE_FACTOR, or QT_SCREEN_SCALE_FACTORS with the offscreen
// screen's 96 dpi), where each pixel of the forms is two device pixels.

#include "FormScaling.h"
#include "Forms.h"
#include "PictureControl.h"
#include "SavePictureDialog.h"
#include "StartUp.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

namespace {

// What the forms hold at one density, worked out by hand from the design's
// pixels: each value times the text height over 13, to the nearest pixel.
struct Expected {
    int textHeight;
    QSize image;  // Image1 when the creation handler runs
    QSize dialog; // Form2's client size
    QMap<QString, QRect> controls;
    QMap<QString, QPoint> labels; // labels size themselves; only their place
    int fontPixels;               // the forms' font, 11 px at 96 dpi
    int labelFontPixels;          // the labels' font, 16 px at 96 dpi
    int itemHeight;               // of the lists' drop-downs, 13 at 96 dpi
    QSize saveDialog;             // its first size, 806 x 408 at 96 dpi, unless Qt's is larger
    int previewSide;              // 176 at 96 dpi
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

// clang-format off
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
// clang-format on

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
        const QScreen* screen = QGuiApplication::primaryScreen();
        m_ratio = screen->devicePixelRatio();
        qInfo("screen at %g dpi, %g device pixels a pixel", screen->logicalDotsPerInchY(), m_ratio);
        bool known = false;
        m_dpi = qEnvironmentVariableIntValue("SINEGRAPH_SCREEN_DPI", &known);
        if (!known || !kByDpi.contains(m_dpi))
            QFAIL("no figures for this run; set SINEGRAPH_SCREEN_DPI to 96, 120, 144 or 192");
        m_expected = kByDpi.value(m_dpi);
    }

    void textHeightOfTheDesign()
    {
        QCOMPARE(designTextHeight(double(m_dpi)), m_expected.textHeight);
        QWidget probe;
        QCOMPARE(device(designTextHeight(&probe)), m_expected.textHeight);
    }

    // Qt scales by the factors the user gives and by nothing else: not by
    // the dpi, which the forms are scaled by.
    void qtScalesOnlyByTheUsersFactors()
    {
        double factor = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0;
        if (qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS"))
            factor *= qEnvironmentVariable("QT_SCREEN_SCALE_FACTORS").toDouble();
        QCOMPARE(m_ratio, factor);
    }

    void pictureAreaWhenTheWindowIsMade()
    {
        TForm1 form;
        auto* image = form.findChild<PictureControl*>(QStringLiteral("Image1"));
        QVERIFY(image);
        QCOMPARE(device(image->size()), m_expected.image);
        // Made by the creation handler at that size, one pixel per device pixel.
        const sg::Raster& surface = image->Canvas().raster();
        QCOMPARE(QSize(surface.width(), surface.height()), m_expected.image);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(device(image->size()), m_expected.image);
        const QImage shot = image->grab().toImage();
        QCOMPARE(shot.size(), m_expected.image);
    }

    void dialogControls()
    {
        TForm2 form;
        QCOMPARE(device(form.size()), m_expected.dialog);
        for (auto it = m_expected.controls.cbegin(); it != m_expected.controls.cend(); ++it) {
            QWidget* control = form.findChild<QWidget*>(it.key());
            QVERIFY2(control, qPrintable(it.key()));
            QCOMPARE(device(control->geometry()), it.value());
        }
        for (auto it = m_expected.labels.cbegin(); it != m_expected.labels.cend(); ++it) {
            auto* label = form.findChild<QLabel*>(it.key());
            QVERIFY2(label, qPrintable(it.key()));
            QCOMPARE(device(label->pos()), it.value());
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

    // The save dialog opens at its size at 96 dpi, scaled, or at Qt's own
    // smallest size for it where that is larger; its preview is scaled with it.
    void saveDialogFirstSize()
    {
        TForm1 main;
        SavePictureDialog dialog(&main);
        QFileDialog* files = dialog.fileDialog();
        QVERIFY(files);
        // The design's size scaled, or Qt's own first size (with the preview)
        // or minimum where either is larger.
        const QSize qtSize = device(qtFirstSizeWithPreview(&main, qRound(m_expected.previewSide / m_ratio)));
        const QSize first =
            m_expected.saveDialog.expandedTo(qtSize).expandedTo(device(files->minimumSizeHint()));
        QCOMPARE(device(files->size()), first);
        auto* preview = files->findChild<QWidget*>(QStringLiteral("preview"));
        QVERIFY(preview);
        QCOMPARE(device(preview->size()), QSize(m_expected.previewSide, m_expected.previewSide));
        files->show();
        QVERIFY(QTest::qWaitForWindowExposed(files));
        QCOMPARE(device(files->size()), first);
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
                const int height = device(view->visualRect(view->model()->index(row, 0)).height());
                QVERIFY2(height == m_expected.itemHeight,
                    qPrintable(QStringLiteral("%1, item %2: %3 px high, not %4")
                                   .arg(list->objectName())
                                   .arg(row)
                                   .arg(height)
                                   .arg(m_expected.itemHeight)));
            }
            const int viewHeight = device(view->viewport()->height());
            QVERIFY(viewHeight >= list->count() * m_expected.itemHeight);
            QVERIFY(viewHeight < (list->count() + 1) * m_expected.itemHeight);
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
            const int shown = device(widget->font().pixelSize());
            QVERIFY2(shown == pixels,
                qPrintable(QStringLiteral("%1: font of %2 device px (%3 pt), not %4 px")
                               .arg(name)
                               .arg(shown)
                               .arg(widget->font().pointSizeF())
                               .arg(pixels)));
            QCOMPARE(device(QFontInfo(widget->font()).pixelSize()), pixels);
        }
    }

    // The file list's columns are as wide as their headers and the texts of
    // the files shown (types and dates are longer than Qt's samples), and
    // the header reaches the list's right edge.
    void saveDialogColumnsFitTheirTexts()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("pictures")));
        for (const char* name : { "graf.bmp", "icon.ico" }) {
            QFile file(folder.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        TForm1 main;
        SavePictureDialog dialog(&main);
        QFileDialog* files = dialog.fileDialog();
        files->setDirectory(folder.path());
        files->show();
        QVERIFY(QTest::qWaitForWindowExposed(files));
        auto* list = files->findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(list && list->isVisible());
        QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 3);
        QHeaderView* header = list->header();
        QTRY_VERIFY2(columnsFit(list).isEmpty(), qPrintable(columnsFit(list)));
        QVERIFY2(header->length() >= list->viewport()->width(),
            qPrintable(QStringLiteral("the header is %1 px long, the list %2 px wide")
                           .arg(header->length())
                           .arg(list->viewport()->width())));
        files->hide();
    }

    // The sidebar's places ("Computer", the home folder) are drawn at one
    // size, whichever size the list asks for.
    void saveDialogSidebarIconsOneSize()
    {
        TForm1 main;
        SavePictureDialog dialog(&main);
        QFileDialog* files = dialog.fileDialog();
        files->show();
        QVERIFY(QTest::qWaitForWindowExposed(files));
        auto* sidebar = files->findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
        QVERIFY(sidebar);
        QTRY_VERIFY(sidebar->model()->rowCount() >= 2);
        const int scale = m_expected.textHeight;
        for (const int side : { 16, 24, 32 }) {
            const QSize asked(scaledToTextHeight(side, scale), scaledToTextHeight(side, scale));
            QStringList sizes;
            QSet<int> widths;
            for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
                const QModelIndex place = sidebar->model()->index(row, 0);
                const QSize drawn = qvariant_cast<QIcon>(place.data(Qt::DecorationRole)).actualSize(asked);
                widths.insert(drawn.width());
                sizes.append(QStringLiteral("%1 %2x%3").arg(place.data().toString()).arg(drawn.width()).arg(drawn.height()));
            }
            QVERIFY2(widths.size() == 1,
                qPrintable(QStringLiteral("asked for %1 px: %2").arg(asked.width()).arg(sizes.join(u", "))));
        }
        files->hide();
    }

private:
    // "" when each column of the file list is at least as wide as its
    // header's text and every text shown in it; else the first that is not.
    static QString columnsFit(QTreeView* list)
    {
        QHeaderView* header = list->header();
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            const int needed = qMax(header->sectionSizeHint(column), static_cast<QAbstractItemView*>(list)->sizeHintForColumn(column));
            if (header->sectionSize(column) < needed)
                return QStringLiteral("column \"%1\" is %2 px wide, its texts need %3")
                    .arg(list->model()->headerData(column, Qt::Horizontal).toString())
                    .arg(header->sectionSize(column))
                    .arg(needed);
        }
        return QString();
    }

    // Lengths of the widgets, which are in pixels, in device pixels.
    int device(int pixels) const { return qRound(pixels * m_ratio); }
    QSize device(QSize size) const { return { device(size.width()), device(size.height()) }; }
    QPoint device(QPoint point) const { return { device(point.x()), device(point.y()) }; }
    QRect device(const QRect& rect) const { return { device(rect.topLeft()), device(rect.size()) }; }

    int m_dpi = 0;
    double m_ratio = 1.0;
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
