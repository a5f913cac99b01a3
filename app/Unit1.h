// SPDX-License-Identifier: MIT
#pragma once
// TForm1 is the program's main window, which draws curves and saves them.
// It has the menu "Graf" with Novy, Ulozit and Konec, and the picture area
// Image1 that fills the client area below the menu bar and holds the drawing
// surface (laid out in Unit1.ui, scaled to the screen's text metrics, see
// FormScaling.h). The surface is made and the axes drawn once, when the
// window is created; curves are added to it by Novy and never erased, and
// Ulozit writes it to a BMP file.

#include <QMainWindow>

#include <memory>

namespace Ui {
class TForm1;
}

class SavePictureDialog;

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    void FormCreate();
    void Novy1Click();
    void Ulozit1Click();
    void Konec1Click();

    // Traces one curve for the picture area's current size.
    void DrawSine(int a, int b, double lower, double upper);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openMenuByKey();
    void layOutClientArea(QSize clientSize);
    void placeClientArea();

    std::unique_ptr<Ui::TForm1> ui;
    SavePictureDialog* SavePictureDialog1;
};

extern TForm1* Form1;
