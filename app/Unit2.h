// SPDX-License-Identifier: MIT
#pragma once
// TForm2 is the graph parameter dialog, which asks for one curve.
// Its lists A and B offer the factors, dm and hm the lower and upper limit of
// x, all four filled from the core's table (GraphParams.h); its buttons are
// Ok and Cancel, laid out in Unit2.ui. It is created once, hidden, and only
// hidden between showings, so its four selections carry over from one curve
// to the next. Ok closes it only when all four lists have a selected item;
// the reading methods hand out the values of the selected items.

#include "ModalForm.h"

#include <memory>

namespace Ui {
class TForm2;
}

class TForm2 : public ModalForm {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    void FormCreate();
    void Button1Click();

    int GetA() const;
    int GetB() const;
    double GetLowerLimit() const;
    double GetUpperLimit() const;

private:
    std::unique_ptr<Ui::TForm2> ui;
};

extern TForm2* Form2;
