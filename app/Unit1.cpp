#include "Unit1.h"

#include "ui_Unit1.h"

#include "AccessKeys.h"
#include "PictureFile.h"
#include "ErrorBox.h"
#include "PlotFrame.h"
#include "SavePictureDialog.h"
#include "SineTrace.h"
#include "Unit2.h"

#include <QCloseEvent>
#include <QFile>
#include <QLayout>

TForm1* Form1 = nullptr;

namespace {

constexpr QSize kClientSize(862, 454);

// Gives the window the client size below its menu bar and lays it out while
// still hidden, so that the creation handler sees the picture area at its
// final size. The menu bar's height depends on the font and style, so it is
// measured rather than assumed.
void layOutClientArea(QMainWindow* window, QSize clientSize)
{
    window->resize(clientSize);
    for (int pass = 0; pass < 3; ++pass) {
        window->layout()->invalidate();
        window->layout()->activate();
        const QSize missing = clientSize - window->centralWidget()->size();
        if (missing.isNull())
            return;
        window->resize(window->size() + missing);
    }
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TForm1>())
{
    ui->setupUi(this);
    assignAccessKeys(ui->MainMenu1);
    assignAccessKeys(ui->Graf1);
    SavePictureDialog1 = new SavePictureDialog(this);

    connect(ui->Novy1, &QAction::triggered, this, guarded(this, &TForm1::Novy1Click));
    connect(ui->Ulozit1, &QAction::triggered, this, guarded(this, &TForm1::Ulozit1Click));
    connect(ui->Konec1, &QAction::triggered, this, guarded(this, &TForm1::Konec1Click));

    layOutClientArea(this, kClientSize);
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate()
{
    sg::preparePlot(ui->Image1->Canvas());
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
