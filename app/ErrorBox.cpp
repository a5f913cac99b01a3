// SPDX-License-Identifier: MIT
#include "ErrorBox.h"

#include "ErrorText.h"
#include "FormScaling.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace {

// What Qt's message box lays out in pixels of its own, which are those of
// a screen of 96 dpi: the text wraps at 500 pixels (or half the screen),
// and the box never grows past 1000 (or the screen less 480; a screen of
// 1024 or less is the limit itself), where it would break the text inside
// its words.
constexpr int kWrapWidth = 500;
constexpr int kWidestBox = 1000;
constexpr int kScreenMargin = 480;
constexpr int kSmallScreen = 1024;

QStyle::StandardPixmap pictureOf(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Information:
        return QStyle::SP_MessageBoxInformation;
    case QMessageBox::Warning:
        return QStyle::SP_MessageBoxWarning;
    case QMessageBox::Question:
        return QStyle::SP_MessageBoxQuestion;
    default:
        return QStyle::SP_MessageBoxCritical;
    }
}

// A style's sizes as it gives them on a screen of 96 dpi: styles that
// scale a size with the dpi read it from the option's font.
void atDesignDpi(QStyleOption& option, const QFont& font)
{
    QImage screenOf96Dpi(1, 1, QImage::Format_RGB32);
    const int dotsPerMetre = qRound(96 / 0.0254);
    screenOf96Dpi.setDotsPerMeterX(dotsPerMetre);
    screenOf96Dpi.setDotsPerMeterY(dotsPerMetre);
    option.fontMetrics = QFontMetrics(font, &screenOf96Dpi);
}

// Qt's message box is laid out for 96 dpi in what its style does not
// scale: the icon, the indent beside it, the buttons' smallest width and
// the width the text wraps at. Since Qt's own scaling is off (the forms
// scale themselves, FormScaling.h), on a denser screen the box kept those
// sizes with a larger font: it stayed 500 pixels wide with a small icon,
// and a long message ran to more lines, broken inside its path. They are
// scaled here as the forms are, by the design's text height over 13.
void scaleLikeTheForms(QMessageBox& box, int textHeight)
{
    if (textHeight == designTextHeight(96.0))
        return;
    QStyle* style = box.style();
    QStyleOption option;
    option.initFrom(&box);
    atDesignDpi(option, box.font());

    auto* icon = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
    if (icon && box.icon() != QMessageBox::NoIcon) {
        // As drawn at 96 dpi: at the style's size, or at the icon's largest
        // picture's where that is smaller, since no icon is drawn larger.
        const int asked = style->pixelMetric(QStyle::PM_MessageBoxIconSize, &option, &box);
        const QIcon standard = style->standardIcon(pictureOf(box.icon()), &option, &box);
        const QSize size = scaledToTextHeight(standard.actualSize(QSize(asked, asked)), textHeight);
        QPixmap picture = standard.pixmap(size, box.devicePixelRatioF());
        if (picture.deviceIndependentSize().toSize() != size) {
            picture = picture.scaled(size * box.devicePixelRatioF(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            picture.setDevicePixelRatio(box.devicePixelRatioF());
        }
        icon->setPixmap(picture);
    }
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    for (int i = 0; grid && i < grid->count(); ++i) {
        if (QSpacerItem* indent = grid->itemAt(i)->spacerItem()) {
            const QSize size = indent->sizeHint();
            indent->changeSize(scaledToTextHeight(size.width(), textHeight), size.height(), QSizePolicy::Fixed,
                QSizePolicy::Fixed);
        }
    }
    for (QAbstractButton* button : box.buttons()) {
        QStyleOptionButton buttonOption;
        buttonOption.initFrom(button);
        buttonOption.text = button->text();
        atDesignDpi(buttonOption, button->font());
        const QSize smallest = style->sizeFromContents(QStyle::CT_PushButton, &buttonOption, QSize(0, 0), button);
        button->setMinimumWidth(scaledToTextHeight(smallest.width(), textHeight));
    }

    // The box wraps the text when it is wider than the wrap width, and is
    // then as wide as the text's smallest width asks.
    auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!text || !grid)
        return;
    text->setWordWrap(false);
    grid->activate();
    const int besideText = grid->totalMinimumSize().width() - text->minimumSizeHint().width();
    const int screenWidth = box.screen()->availableGeometry().width();
    const int widest = screenWidth <= kSmallScreen ? screenWidth : qMin(screenWidth - kScreenMargin, kWidestBox);
    const int wrapWidth = std::min({ screenWidth / 2, scaledToTextHeight(kWrapWidth, textHeight), widest });
    if (grid->totalMinimumSize().width() > wrapWidth)
        text->setMinimumWidth(wrapWidth - besideText);
}

} // namespace

QString applicationTitle()
{
    // Qt reads the program's file from /proc/self/exe, which names no file
    // when it lies outside the process's root (a process in a chroot that
    // took a mount namespace of its own after it started sees the path from
    // outside): the name it was started by stands in.
    QString program = QCoreApplication::applicationFilePath();
    if (program.isEmpty())
        program = QCoreApplication::arguments().value(0);
    const QByteArray path = QFile::encodeName(program);
    return QString::fromStdString(sg::applicationTitle(path.toStdString()));
}

void showErrorBox(const QString& message)
{
    const std::string text = sg::messageBoxText(message.toStdString());
    // Owned by the window the user was working in, so it stays above it.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, applicationTitle(), QString::fromStdString(text), QMessageBox::Ok, owner);
    scaleLikeTheForms(box, designTextHeight(owner ? owner : &box));
    box.exec();
}

void showException(const std::exception& error)
{
    showErrorBox(QString::fromStdString(error.what()));
}
