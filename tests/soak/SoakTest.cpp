// SPDX-License-Identifier: MIT
// A long session of the real windows in a real X server: 1,000 curves drawn
// through the menu and the dialog with key and mouse events, the lists chosen
// by keyboard, and a save after every 100th curve, some of them into targets
// that fail (a missing folder, a file-size limit that cuts the write, a full
// file system). Afterwards the program still runs and ends on Konec with 0,
// its memory has not grown beyond what the first hundred curves settled at,
// every good save holds exactly the bytes of an independent replay of the
// same curves on the core, and every failed one showed its error, left the
// previous file as it was and no temporary file beside it.

// Mouse events go in through the window, as the platform delivers them, so
// that Qt routes them to popups and past modal windows as it does real ones.
#define QTEST_QPA_MOUSE_HANDLING

#include "io/BmpFile.h"
#include "Encoded.h"
#include "QtDifferences.h"
#include "Forms.h"
#include "Modal.h"
#include "PrivateMount.h"
#include "SessionDriver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <array>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOAK_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SOAK_UNDER_ASAN 1
#endif

#if defined(SOAK_UNDER_ASAN)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

constexpr int kCurves = 1000;
constexpr int kSaveEvery = 100;
// Room for one picture (1,565,446 bytes at the designed size) but not for a
// second one beside it, which a save needs while it replaces the first.
constexpr char kSmallDiskOptions[] = "size=2m,mode=0700";
// No step (one curve, one save) takes anywhere near this, even sanitized on
// a loaded machine; past it the session is stuck, not slow.
constexpr int kStepTimeoutMs = 120000;
// The X server passes the focus within milliseconds, but on a machine loaded
// with other tests it may take seconds; past this the focus is lost.
constexpr int kFocusTimeoutMs = 30000;

// The k-th curve of the session. A, the lower and the upper limit change
// with every curve and together repeat after 7 * 4 * 3 = 84 curves; B moves
// on by 5 (which has an inverse modulo 7) with each such round, so any 588
// curves in a row are the 588 different choices the dialog offers.
sg::Curve curveNumber(int k)
{
    return { k % 7 - 3, (k / 7 + k) % 7 - 3, k % 4, k % 3 };
}

// How one curve is entered, so that the session goes every way a user can:
// the menu bar and the Novy entry clicked or Alt+G, N; the lists moved with
// Up and Down or typed into; Ok clicked or reached with Tab and pressed with
// Space.
SessionDriver::Entry entryOf(int k)
{
    using By = SessionDriver::By;
    return { k % 5 == 4 ? By::Mouse : By::Keys, k % 2 == 1 ? KeyDriver::Lists::Arrows : KeyDriver::Lists::Typed,
        k % 3 == 2 ? KeyDriver::Ok::Click : KeyDriver::Ok::TabAndSpace };
}

// What a save after a hundred curves is aimed at.
enum class Target {
    Good,          // the picture in the session's folder, new or replacing the last
    MissingFolder, // a folder that does not exist
    SizeLimit,     // the picture's name, with a file-size limit below the picture's size
    SmallDisk,     // the picture on the small file system, where it fits
    SmallDiskFull, // replacing that one, for which the small file system has no room
};

struct Save {
    int afterCurve;
    Target target;
    rlim_t sizeLimit; // for SizeLimit: where the write is cut
};

constexpr Save kSavePlan[] = {
    { 100, Target::Good, 0 },
    { 200, Target::Good, 0 },
    { 300, Target::MissingFolder, 0 },
    { 400, Target::Good, 0 },
    { 500, Target::SizeLimit, 65536 }, // inside the pixel data
    { 600, Target::SmallDisk, 0 },
    { 700, Target::SmallDiskFull, 0 },
    { 800, Target::Good, 0 },
    { 900, Target::SizeLimit, 10 }, // inside the file header
    { 1000, Target::Good, 0 },
};

// The bytes of the blocks allocated and not yet freed, as the allocator
// counts them (without its own bookkeeping and free lists).
long long heapBytes()
{
#if defined(SOAK_UNDER_ASAN)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
#endif
}

// The resident set size of this process, in bytes.
long long residentBytes()
{
    long long pages = 0;
    long long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lld %lld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

// Every entry of a folder, hidden ones too.
QStringList entriesOf(const QString& folder)
{
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.sort();
    return entries;
}

QString describe(const sg::Curve& curve)
{
    return QStringLiteral("A %1, B %2, lower limit item %3, upper limit item %4")
        .arg(curve.a)
        .arg(curve.b)
        .arg(curve.lower)
        .arg(curve.upper);
}

} // namespace

class SoakTest : public QObject, private FormWidgets {
    Q_OBJECT

public:
    SoakTest(QTemporaryDir& work, QString smallDisk, QString noSmallDisk)
        : work(work)
        , smallDisk(std::move(smallDisk))
        , noSmallDisk(std::move(noSmallDisk))
    {
    }

private slots:
    void initTestCase()
    {
        QVERIFY(work.isValid());
        pictures = work.filePath(QStringLiteral("pictures"));
        QVERIFY(QDir().mkpath(pictures));
        if (!noSmallDisk.isEmpty())
            qInfo("the full file system is left out: %s", qPrintable(noSmallDisk));

        // The curves of any 588 in a row are all different.
        std::set<std::array<int, 4>> distinct;
        for (int k = 0; k < 588; ++k)
            distinct.insert(listIndices(curveNumber(k + 300)));
        QCOMPARE(int(distinct.size()), 588);

        forms.emplace();
        findWidgets();
        QVERIFY(foundAll());
        // The X server here runs no window manager.
        driver.emplace(static_cast<const FormWidgets&>(*this), SessionDriver::Display::BareX, kFocusTimeoutMs);
    }

    void cleanupTestCase()
    {
        driver.reset();
        forms.reset();
    }

    void thousandCurvesWithSavesAndFaults()
    {
        // The session runs inside the application's event loop, as the
        // program does, so that Konec can end it as it ends the program.
        watchdog.emplace(std::chrono::milliseconds(kStepTimeoutMs), inEventLoopOf(this, [this] { giveUp(); }));
        QTimer::singleShot(0, this, [this] {
            session();
            watchdog.reset();
            if (QTest::currentTestFailed() || stuck)
                QCoreApplication::exit(3);
        });
        Form1->show();
        const int status = QApplication::exec();
        QVERIFY2(!stuck, qPrintable(stuckAt));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(status, 0);

        // Memory is measured after the first hundred curves and their save,
        // when everything the program keeps exists: the surface, made at
        // start-up, and the file dialog, made at the first save. Nothing it
        // keeps grows with the number of curves or saves after that, so what
        // may still grow between the two measurements is Qt's: its caches
        // (the pixmap cache holds up to 10 MiB; fonts, MIME types and the
        // file dialog's file model a little), and about 90 bytes at each
        // activation of a window (Qt 6.4 adds a connection each time), a few
        // hundred KiB over the session. Two measures, each with its margin:
        //
        // The allocated bytes, exact and free of the allocator's own slack,
        // may grow by 2 MiB. That stays below what leaking one picture per
        // save (1.5 MB each, 13.5 MB over the nine saves measured), or a
        // little over 2 KB per curve, would add.
        //
        // The resident set may grow by 16 MiB: Qt's caches at their limits
        // and the allocator keeping freed memory. In the sanitized build the
        // sanitizer's own bookkeeping grows on top (the stack of every
        // allocation, the quarantine of freed blocks, capped for this run by
        // __asan_default_options below), about 13 MiB over this session, so
        // the margin there is 48 MiB. It catches growth that is not in the
        // heap's count, and gross leaks such as a picture per curve.
        constexpr long long kHeapMargin = 2LL << 20;
#if defined(SOAK_UNDER_ASAN)
        constexpr long long kResidentMargin = 48LL << 20;
#else
        constexpr long long kResidentMargin = 16LL << 20;
#endif
        qInfo("allocated after %d curves: %.2f MiB, at the end: %.2f MiB; resident: %.1f MiB, %.1f MiB", kSaveEvery,
            heapAfterFirst / 1048576.0, heapAtEnd / 1048576.0, rssAfterFirst / 1048576.0, rssAtEnd / 1048576.0);
        QVERIFY2(heapAtEnd - heapAfterFirst <= kHeapMargin,
            qPrintable(QStringLiteral("allocated memory grew by %1 KiB from the first %2 curves to the end, more than %3 KiB")
                           .arg((heapAtEnd - heapAfterFirst) / 1024)
                           .arg(kSaveEvery)
                           .arg(kHeapMargin / 1024)));
        QVERIFY2(rssAtEnd - rssAfterFirst <= kResidentMargin,
            qPrintable(QStringLiteral("resident memory grew by %1 KiB from the first %2 curves to the end, more than %3 KiB")
                           .arg((rssAtEnd - rssAfterFirst) / 1024)
                           .arg(kSaveEvery)
                           .arg(kResidentMargin / 1024)));

        QVERIFY2(strayPopups.isEmpty(),
            qPrintable(QStringLiteral("a popup of the file dialog stayed open after it closed, following the saves after curves ")
                + strayPopups.join(QStringLiteral(", "))));
    }

private:
    void session()
    {
        QVERIFY(QTest::qWaitForWindowExposed(Form1, kFocusTimeoutMs));
        QVERIFY(driver->mainWindowActive());
        std::size_t nextSave = 0;
        for (int k = 0; k < kCurves; ++k) {
            watchdog->restart();
            step = QStringLiteral("curve %1").arg(k + 1);
            drawCurve(k);
            if (QTest::currentTestFailed() || stuck)
                return;
            if (nextSave < std::size(kSavePlan) && kSavePlan[nextSave].afterCurve == k + 1) {
                save(kSavePlan[nextSave]);
                ++nextSave;
                if (QTest::currentTestFailed() || stuck)
                    return;
                if (k + 1 == kSaveEvery) {
                    rssAfterFirst = residentBytes();
                    heapAfterFirst = heapBytes();
                }
            }
        }
        rssAtEnd = residentBytes();
        heapAtEnd = heapBytes();
        watchdog->restart();
        step = QStringLiteral("Konec");
        QVERIFY(Form1->isVisible());
        const QString problem = driver->openGrafEntry(Konec1);
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("Konec: ") + problem));
    }

    void drawCurve(int k)
    {
        const sg::Curve curve = curveNumber(k);
        const QString problem = driver->drawCurve(curve, entryOf(k));
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("curve %1 (%2): %3").arg(k + 1).arg(describe(curve), problem)));
    }

    void save(const Save& save)
    {
        const bool small = save.target == Target::SmallDisk || save.target == Target::SmallDiskFull;
        if (small && smallDisk.isEmpty()) {
            if (save.target == Target::SmallDiskFull) {
                qInfo("no save after curve %d: it needs the small file system", save.afterCurve);
                return;
            }
        }
        const QString folder = small && !smallDisk.isEmpty() ? smallDisk : pictures;
        QString path = QDir(folder).filePath(QStringLiteral("soak.bmp"));
        if (save.target == Target::MissingFolder)
            path = QDir(pictures).filePath(QStringLiteral("missing/soak.bmp"));
        const bool fails = save.target == Target::MissingFolder || save.target == Target::SizeLimit
            || (save.target == Target::SmallDiskFull && !smallDisk.isEmpty());
        const QString where = QStringLiteral("the save after curve %1 to %2").arg(save.afterCurve).arg(path);
        step = where;
        const QByteArray before = contentsOf(QDir(folder).filePath(QStringLiteral("soak.bmp")));
        const QStringList entriesBefore = entriesOf(folder);

        sg::testing::FileSizeLimit limit;
        bool limited = false;
        QString problem;
        // The name field holds the last name: the path is typed over it.
        // Only the save itself runs under the limit.
        const ModalAnswer fileDialog = driver->answerFileDialog(path, problem, [&] {
            if (save.target == Target::SizeLimit) {
                limit.apply(save.sizeLimit);
                limited = limit.applied();
            }
        });
        QString text;
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        const auto readAndClose = [&](QMessageBox* box) {
            limit.release();
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            box->button(QMessageBox::Ok)->click();
        };
        const ModalAnswer errorBox = whenModal<QMessageBox>(readAndClose, kUntilAnswerGoes);
        const QString menu = driver->openGrafEntry(Ulozit1);
        limit.release();
        QVERIFY2(menu.isEmpty(), qPrintable(where + QStringLiteral(": ") + menu));
        // Nothing of the file dialog may stay on the screen, or the next key
        // or click would go to it instead of the main window. One that does
        // is noted and, as a user would, closed with Escape, so that the
        // session can go on; the test fails at its end.
        if (QWidget* left = QApplication::activePopupWidget()) {
            strayPopups.append(QStringLiteral("%1 (%2)").arg(save.afterCurve).arg(QString::fromLatin1(left->metaObject()->className())));
            QVERIFY(driver->keys().press(Qt::Key_Escape));
            QTRY_VERIFY2(!QApplication::activePopupWidget(), qPrintable(where + QStringLiteral(": Escape left a popup open")));
        }
        QVERIFY2(fileDialog.answered(), qPrintable(where + QStringLiteral(": Ulozit showed no file dialog")));
        QVERIFY2(problem.isEmpty(), qPrintable(where + QStringLiteral(": ") + problem));
        if (save.target == Target::SizeLimit)
            QVERIFY2(limited, qPrintable(where + QStringLiteral(": the file-size limit could not be set")));

        if (!fails) {
            QVERIFY2(!errorBox.answered(), qPrintable(where + QStringLiteral(" failed: ") + text));
            const QString difference = byteDifference(contentsOf(path), bytesOf(sg::testing::bmpBytes(driver->replay())));
            QVERIFY2(difference.isEmpty(), qPrintable(where + QStringLiteral(": the file differs from the replay: ") + difference));
            QCOMPARE(entriesOf(folder), QStringList { QStringLiteral("soak.bmp") });
            return;
        }

        const QString expected = save.target == Target::MissingFolder
            ? QStringLiteral("Cannot create file \"%1\". No such file or directory.").arg(path)
            : QStringLiteral("Stream write error.");
        QVERIFY2(errorBox.answered(), qPrintable(where + QStringLiteral(" showed no error box")));
        QCOMPARE(text, expected);
        QCOMPARE(title, QStringLiteral("Soaktest"));
        QCOMPARE(icon, QMessageBox::Critical);
        // The previous picture as it was, and nothing left beside it.
        const QString difference = byteDifference(contentsOf(QDir(folder).filePath(QStringLiteral("soak.bmp"))), before);
        QVERIFY2(difference.isEmpty(), qPrintable(where + QStringLiteral(": the previous picture changed: ") + difference));
        QCOMPARE(entriesOf(folder), entriesBefore);
        QVERIFY(Form1->isVisible());
    }

    // A step that never finishes: every modal window is closed so that the
    // event loops unwind, and the session ends as failed.
    void giveUp()
    {
        stuck = true;
        QWidget* modal = QApplication::activeModalWidget();
        stuckAt = QStringLiteral("%1 took more than %2 s; on top: %3")
                      .arg(step)
                      .arg(kStepTimeoutMs / 1000)
                      .arg(modal ? QString::fromLatin1(modal->metaObject()->className()) : QStringLiteral("no modal window"));
        for (int i = 0; i < 5 && QApplication::activeModalWidget(); ++i)
            QApplication::activeModalWidget()->close();
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        QCoreApplication::exit(2);
    }

    QTemporaryDir& work;
    const QString smallDisk;
    const QString noSmallDisk;
    QString pictures;

    std::optional<Forms> forms;
    std::optional<SessionDriver> driver;

    long long rssAfterFirst = 0;
    long long rssAtEnd = 0;
    long long heapAfterFirst = 0;
    long long heapAtEnd = 0;
    QString step; // what the session is doing, for the messages
    QStringList strayPopups;
    std::optional<sg::testing::Watchdog> watchdog;
    bool stuck = false;
    QString stuckAt;
};

#if defined(SOAK_UNDER_ASAN)
// The sanitizer keeps freed blocks from reuse in a quarantine of up to 256 MB
// by default, which would count as growth; a smaller one still catches a use
// after free of anything freed within the last few curves. ASAN_OPTIONS
// overrides this.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=4";
}
#endif

int main(int argc, char* argv[])
{
    // The session's folder and the small file system are made before the
    // application starts its threads.
    QTemporaryDir work;
    const QString smallDisk = work.filePath(QStringLiteral("small"));
    QString noSmallDisk;
    if (!work.isValid() || !QDir().mkpath(smallDisk))
        noSmallDisk = QStringLiteral("cannot make its folder");
    else if (const std::string why = sg::testing::enterPrivateMounts(); !why.empty())
        noSmallDisk = QString::fromStdString(why);
    else
        noSmallDisk = QString::fromStdString(sg::testing::mountTmpfs(QFile::encodeName(smallDisk).toStdString(), kSmallDiskOptions));

    int status;
    {
        QApplication application(argc, argv);
        SoakTest test(work, noSmallDisk.isEmpty() ? smallDisk : QString(), noSmallDisk);
        status = QTest::qExec(&test, argc, argv);
    }
    if (noSmallDisk.isEmpty())
        ::umount2(QFile::encodeName(smallDisk).constData(), MNT_DETACH);
    return status;
}

#include "SoakTest.moc"
