// SPDX-License-Identifier: MIT
// The real windows as a native Wayland client (Qt's wayland platform, in the
// compositor that in-weston.sh starts): two curves drawn through the menu and
// the dialog with key events, the window grabbed and its picture area
// compared pixel for pixel with the core's surface for the same curves, the
// picture saved and the file compared with what sinegraph-render writes, and
// the program ended with Konec, after which its event loop returns 0.

#include "QtDifferences.h"
#include "Forms.h"
#include "Modal.h"
#include "SessionDriver.h"

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <optional>
#include <vector>

namespace {

// A curve as chosen in the dialog and as the render command takes it.
struct RenderedCurve {
    sg::Curve curve;
    const char* renderArgument;
};

// The first is chosen by typing into the lists, the second with the arrow
// keys.
const RenderedCurve kCurves[] = {
    { { 3, 1, 0, 2 }, "3,1,-3pi,3pi" },
    { { -2, 3, 3, 0 }, "-2,3,0,pi" },
};

// A wait for the main window to become active, or for the menu to open.
constexpr int kPatienceMs = 10000;

// A headless Weston has no seat: no keyboard, so it never gives a window the
// keyboard focus or activates it, as a desktop's compositor does when a
// window is shown. This stands in for it: the window last shown is made the
// active one, and when it goes, the modal window below it or else the main
// window. As from a compositor, the activation comes after the showing has
// been finished (a dialog gives its first control the focus as it is shown,
// whether it is active or not).
class ActivateShownWindows : public QObject {
public:
    explicit ActivateShownWindows(QWidget* mainWindow)
        : m_mainWindow(mainWindow)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->isWindow() || widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip)
            return false;
        if (event->type() == QEvent::Show) {
            activateLater(widget);
        } else if (event->type() == QEvent::Hide && (!QApplication::activeWindow() || QApplication::activeWindow() == widget)) {
            QWidget* next = QApplication::activeModalWidget();
            activateLater(next && next != widget ? next : m_mainWindow.data());
        }
        return false;
    }

private:
    void activateLater(QWidget* window)
    {
        QTimer::singleShot(0, this, [window = QPointer<QWidget>(window)] {
            if (window && window->isVisible())
                QApplication::setActiveWindow(window);
        });
    }

    QPointer<QWidget> m_mainWindow;
};

} // namespace

class WaylandTest : public QObject, private FormWidgets {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // On any other platform this test would prove nothing.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        render = qEnvironmentVariable("SINEGRAPH_RENDER");
        QVERIFY2(!render.isEmpty(), "SINEGRAPH_RENDER names no render command");
        QVERIFY(folder.isValid());

        forms.emplace();
        findWidgets();
        QVERIFY(foundAll());
        Image1->installEventFilter(&paints);
        activation = std::make_unique<ActivateShownWindows>(Form1);
        qApp->installEventFilter(activation.get());

        Form1->show();
        QVERIFY2(QTest::qWaitForWindowExposed(Form1), "the compositor did not show the main window");
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Form1));
        qInfo("window %d x %d, picture area %d x %d, device pixel ratio %g", Form1->width(), Form1->height(),
            Image1->Width(), Image1->Height(), Form1->devicePixelRatio());
        // Keys go in at the active window, where the compositor would
        // deliver them.
        driver.emplace(static_cast<const FormWidgets&>(*this), SessionDriver::Display::Activating, kPatienceMs);
    }

    void cleanupTestCase()
    {
        driver.reset();
        forms.reset();
    }

    void startsWithTheAxes()
    {
        compareShownPicture();
    }

    void curvesThroughMenuAndDialog()
    {
        for (std::size_t k = 0; k < std::size(kCurves); ++k) {
            drawCurve(kCurves[k], k % 2 == 1);
            if (QTest::currentTestFailed())
                return;
            compareShownPicture();
            if (QTest::currentTestFailed())
                return;
        }
    }

    void savedFileIsWhatTheRenderCommandWrites()
    {
        const QString saved = QDir(folder.path()).filePath(QStringLiteral("wayland.bmp"));
        QString problem;
        const ModalAnswer answer = driver->answerFileDialog(saved, problem);
        const QString menu = driver->openGrafEntry(Ulozit1);
        QVERIFY2(menu.isEmpty(), qPrintable(menu));
        QVERIFY2(answer.answered(), "Ulozit showed no file dialog");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QTRY_VERIFY(!QApplication::activeModalWidget());

        const QString rendered = QDir(folder.path()).filePath(QStringLiteral("render.bmp"));
        QStringList arguments { QStringLiteral("--output"), rendered };
        for (const RenderedCurve& curve : kCurves)
            arguments << QLatin1String(curve.renderArgument);
        QProcess command;
        command.start(render, arguments);
        QVERIFY2(command.waitForFinished(60000), qPrintable(command.errorString()));
        QCOMPARE(command.exitStatus(), QProcess::NormalExit);
        QCOMPARE(command.exitCode(), 0);
        const QByteArray expected = contentsOf(rendered);
        QCOMPARE(std::size_t(expected.size()), sg::known::kDesignedFileBytes);
        QCOMPARE(byteDifference(contentsOf(saved), expected), QString());
    }

    void konecEndsTheEventLoopWithZero()
    {
        // Konec runs inside the application's event loop, as in the program,
        // and ends it.
        QString problem;
        QTimer::singleShot(0, this, [&] {
            problem = driver->openGrafEntry(Konec1);
            if (!problem.isEmpty())
                QCoreApplication::exit(3);
        });
        const sg::testing::Watchdog watchdog(std::chrono::seconds(60), endEventLoopWith(2));
        const int status = QApplication::exec();
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("Konec could not be chosen: ") + problem));
        QCOMPARE(status, 0);
    }

private:
    void drawCurve(const RenderedCurve& rendered, bool arrowKeys)
    {
        const int paintsBefore = paints.paints;
        const QString problem = driver->drawCurve(rendered.curve,
            { SessionDriver::By::Keys, arrowKeys ? KeyDriver::Lists::Arrows : KeyDriver::Lists::Typed, KeyDriver::Ok::TabAndSpace });
        QVERIFY2(problem.isEmpty(), qPrintable(QLatin1String(rendered.renderArgument) + QStringLiteral(": ") + problem));
        // The new curve reaches the screen with the next paint.
        QTRY_VERIFY2(paints.paints > paintsBefore, "the picture area was not painted again");
    }

    // The picture area against the replay on the core, twice: in the window
    // as grabbed (rendered again by its widgets) and in the buffer last handed
    // to the compositor, which is what the screen shows.
    void compareShownPicture()
    {
        const qreal ratio = Form1->devicePixelRatio();
        const QRect area(Image1->mapTo(Form1, QPoint(0, 0)) * ratio, QSize(Image1->Width(), Image1->Height()));

        const QImage grabbed = Form1->grab().toImage();
        QVERIFY2(grabbed.rect().contains(area), "the picture area lies outside the grabbed window");
        QString difference = shotDifference(grabbed.copy(area), driver->replay());
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("grabbed window: ") + difference));

        QPaintDevice* device = Form1->backingStore() ? Form1->backingStore()->paintDevice() : nullptr;
        QVERIFY2(device && device->devType() == QInternal::Image, "the window's buffer is not an image in memory");
        const QImage& buffer = *static_cast<QImage*>(device);
        QVERIFY2(buffer.rect().contains(area),
            qPrintable(QStringLiteral("the picture area lies outside the %1 x %2 buffer")
                           .arg(buffer.width())
                           .arg(buffer.height())));
        difference = shotDifference(buffer.copy(area), driver->replay());
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("buffer handed to the compositor: ") + difference));
    }

    QTemporaryDir folder;
    QString render;
    std::optional<Forms> forms;
    PaintCounter paints;
    std::unique_ptr<ActivateShownWindows> activation;
    std::optional<SessionDriver> driver;
};

QTEST_MAIN(WaylandTest)

#include "WaylandTest.moc"
