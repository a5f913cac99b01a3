// SPDX-License-Identifier: MIT
#pragma once
// The program's two windows for a test, and what tests of them share.

#include "plot/Canvas.h"
#include "plot/Curve.h"
#include "CompletingComboBox.h"
#include "plot/GraphParams.h"
#include "KnownValues.h"
#include "PictureControl.h"
#include "plot/SineTrace.h"
#include "StartUp.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

// The main window, then the dialog, hidden, as the program's start-up makes
// them and after the same start-up policy for Qt's settings; deleted in the
// reverse order, with the globals cleared. Hold it in a std::optional:
// emplace() in init() and reset() in cleanup().
class Forms {
public:
    Forms()
    {
        keepQtSettingsOutOfHome();
        Form1 = new TForm1;
        Form2 = new TForm2;
    }
    ~Forms()
    {
        delete Form2;
        delete Form1;
        Form1 = nullptr;
        Form2 = nullptr;
    }
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;
};

// The item each of the dialog's lists selects for a curve: A, B, dm, hm.
inline std::array<int, 4> listIndices(const sg::Curve& curve)
{
    return { curve.a - sg::kFactorMin, curve.b - sg::kFactorMin, curve.lower, curve.upper };
}

// The curve traced by the core alone, as Novy traces it for a picture area
// of width x height.
inline void traceCurve(sg::Canvas& canvas, const sg::Curve& curve, int width, int height)
{
    sg::traceSine(canvas, curve, width, height);
}

// For the log of a test that runs at several scale factors.
inline void reportDevicePixelRatio()
{
    QWidget probe;
    qInfo("device pixel ratio %g", probe.devicePixelRatio());
}

// Counts the paints of the widgets it filters, to wait for the one that
// shows a change.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The form's own control that a focused widget belongs to (a list's text
// field belongs to the list).
inline QWidget* controlOf(QWidget* widget, const QWidget* form)
{
    while (widget && widget->parentWidget() && widget->parentWidget() != form)
        widget = widget->parentWidget();
    return widget;
}

// Presses Tab (pressTab, false when it could not) until the focus is in
// target; false if a round of the dialog's six controls does not get there.
inline bool tabTo(const QWidget* dialog, const QWidget* target, const std::function<bool()>& pressTab)
{
    for (int presses = 0; presses <= 6; ++presses) {
        if (controlOf(dialog->focusWidget(), dialog) == target)
            return true;
        if (!pressTab())
            return false;
    }
    return false;
}

// The dialog's four lists, A, B, dm and hm (the first four controls in Tab
// order); a null pointer for one that is missing.
inline std::vector<CompletingComboBox*> listsOf(const QWidget* form)
{
    std::vector<CompletingComboBox*> lists;
    for (std::size_t i = 0; i < 4; ++i)
        lists.push_back(form->findChild<CompletingComboBox*>(QLatin1String(sg::known::kDialogTabOrder[i])));
    return lists;
}

// The windows' controls that tests drive, found by their object names once
// the windows exist: a test class derives from it and calls findWidgets() in
// its init(). A control that is missing stays a null pointer.
struct FormWidgets {
    // The main window's.
    PictureControl* Image1 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QMenu* Graf1 = nullptr;
    QAction *Novy1 = nullptr, *Ulozit1 = nullptr, *Konec1 = nullptr;
    // The dialog's.
    std::vector<CompletingComboBox*> lists; // A, B, dm, hm
    CompletingComboBox *A = nullptr, *B = nullptr, *dm = nullptr, *hm = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr;

    void findWidgets()
    {
        Image1 = Form1->findChild<PictureControl*>(QStringLiteral("Image1"));
        MainMenu1 = Form1->findChild<QMenuBar*>(QStringLiteral("MainMenu1"));
        Graf1 = Form1->findChild<QMenu*>(QStringLiteral("Graf1"));
        Novy1 = Form1->findChild<QAction*>(QStringLiteral("Novy1"));
        Ulozit1 = Form1->findChild<QAction*>(QStringLiteral("Ulozit1"));
        Konec1 = Form1->findChild<QAction*>(QStringLiteral("Konec1"));
        lists = listsOf(Form2);
        std::tie(A, B, dm, hm) = std::make_tuple(lists[0], lists[1], lists[2], lists[3]);
        Button1 = Form2->findChild<QPushButton*>(QStringLiteral("Button1"));
        Button2 = Form2->findChild<QPushButton*>(QStringLiteral("Button2"));
    }
    // Whether every control was found.
    bool foundAll() const
    {
        return Image1 && MainMenu1 && Graf1 && Novy1 && Ulozit1 && Konec1 && A && B && dm && hm && Button1 && Button2;
    }
};

// The core's list items as the lists show them.
inline QStringList toQt(const std::vector<std::string>& items)
{
    QStringList list;
    for (const std::string& item : items)
        list.append(QString::fromStdString(item));
    return list;
}
