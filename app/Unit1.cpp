// SPDX-License-Identifier: MIT
#include "Unit1.h"

#include "ui_Unit1.h"

#include "AccessKeys.h"
#include "io/PictureFile.h"
#include "ErrorBox.h"
#include "FormScaling.h"
#include "plot/PlotFrame.h"
#include "SavePictureDialog.h"
#include "plot/SineTrace.h"
#include "Unit2.h"

#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QShortcut>

TForm1* Form1 = nullptr;

namespace {

constexpr QSize kClientSize(sg::kDesignedWidth, sg::kDesignedHeight);

} // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TForm1>())
{
    substituteDesignFont();
    ui->setupUi(this);
    scaleFonts(this);
    // The picture area is placed by the window itself (placeClientArea), not
    // as QMainWindow's central widget: the main window's layout moves a
    // central widget that it gives no height out of sight at its old size,
    // and the drawing would then read that old size instead of 0.
    takeCentralWidget(); // which hides it
    ui->Image1->setParent(this);
    ui->Image1->show();
    ui->MainMenu1->installEventFilter(this);
    assignAccessKeys(ui->MainMenu1);
    assignAccessKeys(ui->Graf1);
    SavePictureDialog1 = new SavePictureDialog(this);
    // The menu bar takes the keyboard focus while it is worked by keys and
    // gives it back when it is left; with no widget here to hold the focus
    // it kept it, and then took a plain G for its access key. The window
    // itself holds the focus (it takes no Tab: there is nothing to tab to).
    setFocusPolicy(Qt::ClickFocus);
    // F10 opens the menu bar's menu with its first entry highlighted, and
    // F10 in the open menu closes it; Qt knows only Alt.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, &TForm1::openMenuByKey);
    ui->Graf1->installEventFilter(this);

    connect(ui->Novy1, &QAction::triggered, this, guarded(this, &TForm1::Novy1Click));
    connect(ui->Ulozit1, &QAction::triggered, this, guarded(this, &TForm1::Ulozit1Click));
    connect(ui->Konec1, &QAction::triggered, this, guarded(this, &TForm1::Konec1Click));

    layOutClientArea(scaledToTextHeight(kClientSize, designTextHeight(this)));
    FormCreate();
}

// Gives the window the client size below its menu bar and lays it out while
// still hidden, so that the creation handler sees the picture area at its
// final size. The menu bar's height depends on the font and style, so it is
// measured rather than assumed.
void TForm1::layOutClientArea(QSize clientSize)
{
    resize(clientSize);
    for (int pass = 0; pass < 3; ++pass) {
        layout()->invalidate();
        layout()->activate();
        placeClientArea();
        const QSize missing = clientSize - ui->Image1->size();
        if (missing.isNull())
            return;
        resize(size() + missing);
    }
}

// Image1 fills the client area: all of the window below the menu bar, down to
// no height at all when the window is shrunk to its menu bar.
void TForm1::placeClientArea()
{
    const int top = ui->MainMenu1->isHidden() ? 0 : ui->MainMenu1->geometry().bottom() + 1;
    ui->Image1->setGeometry(0, top, width(), qMax(0, height() - top));
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    placeClientArea();
}

void TForm1::openMenuByKey()
{
    ui->MainMenu1->setActiveAction(ui->Graf1->menuAction());
    const QList<QAction*> entries = ui->Graf1->actions();
    if (!entries.isEmpty())
        ui->Graf1->setActiveAction(entries.constFirst());
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // The open menu has the keyboard, so the window's shortcut does not see
    // its F10.
    if (watched == ui->Graf1 && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F10
        && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        ui->Graf1->hide();
        return true;
    }
    // The menu bar may change its height (another font, a narrower window).
    if (watched == ui->MainMenu1 && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeClientArea();
    return QMainWindow::eventFilter(watched, event);
}

TForm1::~TForm1() = default;

void TForm1::FormCreate()
{
    // The surface is made at the picture area's final size as a fresh plot,
    // filled once.
    ui->Image1->makeSurface(sg::preparePlot);
    ui->Image1->surfaceChanged();
}

void TForm1::Novy1Click()
{
    if (Form2->ShowModal() != mrOk)
        return;
    const double lower = Form2->GetLowerLimit(); // read in this order: lower, upper, B, A
    const double upper = Form2->GetUpperLimit();
    const int b = Form2->GetB();
    const int a = Form2->GetA();
    DrawSine(a, b, lower, upper);
}

void TForm1::DrawSine(int a, int b, double lower, double upper)
{
    PictureControl* image = ui->Image1;
    sg::traceSine(image->Canvas(), a, b, lower, upper, image->Width(), image->Height());
    image->surfaceChanged();
}

void TForm1::Ulozit1Click()
{
    if (!SavePictureDialog1->Execute())
        return;
    const QByteArray path = QFile::encodeName(SavePictureDialog1->FileName());
    sg::saveBmp(ui->Image1->Canvas().raster(), path.toStdString());
}

void TForm1::Konec1Click()
{
    QCoreApplication::quit();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // The main window's close box ends the program, as Konec does.
    event->accept();
    QCoreApplication::quit();
}
