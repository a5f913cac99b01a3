// SPDX-License-Identifier: MIT
#include "Unit2.h"

#include "ui_Unit2.h"

#include "ErrorBox.h"
#include "FormScaling.h"
#include "plot/GraphParams.h"

#include <string>
#include <vector>

TForm2* Form2 = nullptr;

namespace {

void addItems(QComboBox* list, const std::vector<std::string>& items)
{
    for (const std::string& item : items)
        list->addItem(QString::fromStdString(item));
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
    // The lists' items are the core's, in its order; the form's design holds none.
    addItems(ui->A, sg::factorItems());
    addItems(ui->B, sg::factorItems());
    addItems(ui->dm, sg::lowerLimitItems());
    addItems(ui->hm, sg::upperLimitItems());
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

// Only a list's selected item counts, never the text typed into its field.
int TForm2::GetA() const { return sg::factorAt(ui->A->currentIndex()); }

int TForm2::GetB() const { return sg::factorAt(ui->B->currentIndex()); }

double TForm2::GetLowerLimit() const { return sg::lowerLimitAt(ui->dm->currentIndex()); }

double TForm2::GetUpperLimit() const { return sg::upperLimitAt(ui->hm->currentIndex()); }
