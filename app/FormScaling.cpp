// SPDX-License-Identifier: MIT
#include "FormScaling.h"

#include <QFont>
#include <QLabel>
#include <QWidget>

#include <cmath>

namespace {

constexpr int kDesignTextHeight = 13;
constexpr double kDesignDpi = 96.0;

// The face in the design's place: its widths at 8 pt are within a pixel or
// two of the design's texts, and its text height at 96 dpi is the design's 13.
constexpr char kSubstituteFamily[] = "DejaVu Sans Condensed";
constexpr char kDesignFamily[] = "MS Sans Serif";
constexpr double kPointsPerInch = 72.0;

} // namespace

void substituteDesignFont()
{
    // Without a substitute, fontconfig picks whatever sans face it ranks
    // first, and with some of them the lists' texts do not fit.
    if (QFont::substitutes(QString::fromLatin1(kDesignFamily)).isEmpty())
        QFont::insertSubstitution(QString::fromLatin1(kDesignFamily), QString::fromLatin1(kSubstituteFamily));
}

int designTextHeight(double dpi)
{
    return int(std::lround(kDesignTextHeight * dpi / kDesignDpi));
}

int designTextHeight(const QWidget* widget)
{
    return designTextHeight(widget->logicalDpiY());
}

int scaledToDpi(int pixels, double dpi)
{
    const double scaled = pixels * dpi / kDesignDpi;
    return int(scaled >= 0 ? std::floor(scaled + 0.5) : std::ceil(scaled - 0.5));
}

void scaleFonts(QWidget* form)
{
    const double dpi = form->logicalDpiY();
    QList<QWidget*> widgets = form->findChildren<QWidget*>();
    widgets.prepend(form);
    for (QWidget* widget : widgets) {
        // The others take the form's font.
        if (!widget->testAttribute(Qt::WA_SetFont) || widget->font().pointSizeF() <= 0)
            continue;
        QFont font = widget->font();
        const int designPixels = int(std::lround(font.pointSizeF() * kDesignDpi / kPointsPerInch));
        font.setPixelSize(scaledToDpi(designPixels, dpi));
        widget->setFont(font);
    }
}

int scaledToTextHeight(int value, int textHeight)
{
    // Rounded to the nearest pixel, halves away from zero.
    const long long scaled = static_cast<long long>(value) * textHeight * 2;
    const long long half = scaled >= 0 ? kDesignTextHeight : -kDesignTextHeight;
    return int((scaled + half) / (2 * kDesignTextHeight));
}

QSize scaledToTextHeight(QSize size, int textHeight)
{
    return { scaledToTextHeight(size.width(), textHeight), scaledToTextHeight(size.height(), textHeight) };
}

QRect scaledToTextHeight(const QRect& rect, int textHeight)
{
    return { scaledToTextHeight(rect.x(), textHeight), scaledToTextHeight(rect.y(), textHeight),
        scaledToTextHeight(rect.width(), textHeight), scaledToTextHeight(rect.height(), textHeight) };
}

void scaleControls(QWidget* form, int textHeight)
{
    for (QWidget* control : form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (control->isWindow())
            continue;
        control->setGeometry(scaledToTextHeight(control->geometry(), textHeight));
        // Labels size themselves to their text from their top-left corner;
        // the font the system finds for the design's may be a little wider.
        if (auto* label = qobject_cast<QLabel*>(control))
            label->adjustSize();
    }
}
