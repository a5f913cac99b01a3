// SPDX-License-Identifier: MIT
#include "ListStyle.h"

#include <QCoreApplication>
#include <QStyleOptionComplex>

QRect ListStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
    const QWidget* widget) const
{
    const QRect rect = QProxyStyle::subControlRect(control, option, part, widget);
    if (control != CC_ComboBox || (part != SC_ComboBoxArrow && part != SC_ComboBoxEditField))
        return rect;
    const QRect arrow = QProxyStyle::subControlRect(control, option, SC_ComboBoxArrow, widget);
    const int narrower = arrow.width() - pixelMetric(PM_ScrollBarExtent, option, widget);
    if (narrower <= 0)
        return rect;
    const bool rightToLeft = option->direction == Qt::RightToLeft;
    if (part == SC_ComboBoxArrow)
        return rightToLeft ? rect.adjusted(0, 0, -narrower, 0) : rect.adjusted(narrower, 0, 0, 0);
    return rightToLeft ? rect.adjusted(-narrower, 0, 0, 0) : rect.adjusted(0, 0, narrower, 0);
}

QStyle* ListStyle::shared()
{
    const QString name = QStringLiteral("sinegraph list style");
    QCoreApplication* application = QCoreApplication::instance();
    QStyle* style = application->findChild<QStyle*>(name, Qt::FindDirectChildrenOnly);
    if (!style) {
        style = new ListStyle;
        style->setObjectName(name);
        style->setParent(application);
    }
    return style;
}
