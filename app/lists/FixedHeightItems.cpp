// SPDX-License-Identifier: MIT
#include "FixedHeightItems.h"

FixedHeightItems::FixedHeightItems(QAbstractItemDelegate* style, QObject* parent)
    : QAbstractItemDelegate(parent)
    , m_style(style)
{
    style->setParent(this);
}

void FixedHeightItems::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    m_style->paint(painter, option, index);
}

QSize FixedHeightItems::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = m_style->sizeHint(option, index);
    if (height > 0)
        size.setHeight(height);
    return size;
}
