// SPDX-License-Identifier: MIT
#include "AccessibleList.h"

#include <QComboBox>

namespace {

QAccessibleInterface* accessibleListFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("CompletingComboBox") && object && object->isWidgetType())
        return new AccessibleList(static_cast<QComboBox*>(object));
    return nullptr;
}

void installAtLoad() { AccessibleList::installFactory(); }
Q_CONSTRUCTOR_FUNCTION(installAtLoad)

} // namespace

AccessibleList::AccessibleList(QComboBox* list)
    : QAccessibleWidget(list, QAccessible::ComboBox)
{
}

QString AccessibleList::text(QAccessible::Text kind) const
{
    const auto* list = static_cast<const QComboBox*>(widget());
    switch (kind) {
    case QAccessible::Name:
        return list->accessibleName();
    case QAccessible::Value:
        return list->currentText();
    default:
        return QAccessibleWidget::text(kind);
    }
}

void AccessibleList::installFactory()
{
    static const bool installed = (QAccessible::installFactory(accessibleListFactory), true);
    (void)installed;
}
