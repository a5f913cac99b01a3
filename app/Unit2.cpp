// SPDX-License-Identifier: MIT
#include "Unit2.h"

#include "ui_Unit2.h"

#include "ErrorBox.h"
#include "FormScaling.h"
#include "plot/GraphParams.h"

#include <optional>
#include <string>

TForm2* Form2 = nullptr;

namespace {

// The factor a list stands for: only its selected item counts, never the
// text typed into its field.
int factorOf(const QComboBox* list)
{
    if (list->currentIndex() < 0)
        return sg::factorValue(std::nullopt);
    const std::string item = list->itemText(list->currentIndex()).toStdString();
    return sg::factorValue(item);
}

} // namespace

TForm2::TForm2(QWidget* parent)
    : ModalForm(parent)
    , ui(std::make_unique<Ui::TForm2>())
{
    substituteDesignFont();
    ui->setupUi(this);
    scaleFonts(this);
    const int textHeight = designTextHeight(this);
    scaleControls(this, textHeight);
    for (CompletingComboBox* list : { ui->A, ui->B, ui->dm, ui->hm })
        list->setItemHeight(scaledToTextHeight(list->itemHeight(), textHeight));
    resize(scaledToTextHeight(size(), textHeight));
    // A sizeable window with a system menu, minimise and maximise, as a main
    // window has; Qt gives a dialog neither minimise nor maximise.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
        | Qt::WindowCloseButtonHint);
    // Ok's modal result must be set before Button1Click can take it back.
    bindModalResults();
    connect(ui->Button1, &QPushButton::clicked, this, guarded(this, &TForm2::Button1Click));
    FormCreate();
}

TForm2::~TForm2() = default;

void TForm2::FormCreate()
{
    for (const std::string& item : sg::factorItems()) {
        ui->A->addItem(QString::fromStdString(item));
        ui->B->addItem(QString::fromStdString(item));
    }
}

void TForm2::Button1Click()
{
    for (const QComboBox* list : { ui->A, ui->B, ui->dm, ui->hm }) {
        if (list->currentIndex() < 0) {
            SetModalResult(mrNone);
            return;
        }
    }
}

int TForm2::GetA() const { return factorOf(ui->A); }

int TForm2::GetB() const { return factorOf(ui->B); }

double TForm2::GetLowerLimit() const { return sg::lowerLimitAt(ui->dm->currentIndex()); }

double TForm2::GetUpperLimit() const { return sg::upperLimitAt(ui->hm->currentIndex()); }
