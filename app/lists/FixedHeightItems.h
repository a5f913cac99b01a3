// SPDX-License-Identifier: MIT
#pragma once
// The drop-down's own delegate, drawing as before, with items of a height
// of its own: the styles make them as high as their text and margins.

#include <QAbstractItemDelegate>

class FixedHeightItems : public QAbstractItemDelegate {
public:
    // Takes style, the delegate that draws, as its child.
    FixedHeightItems(QAbstractItemDelegate* style, QObject* parent);

    // The items' height in pixels; 0 leaves it to the style.
    int height = 0;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QAbstractItemDelegate* m_style;
};
