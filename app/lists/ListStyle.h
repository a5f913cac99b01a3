// SPDX-License-Identifier: MIT
#pragma once
// The look of the application's style with a drop-down button as narrow as
// a scroll bar, as the design's lists have. The styles' own buttons are
// wider, and in a list 33 pixels wide they leave its field too little room
// for "-3".

#include <QProxyStyle>

class ListStyle : public QProxyStyle {
public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
        const QWidget* widget) const override;

    // One style for all lists, made with the first and kept by the application:
    // each style made anew would make its own instance of the application's style.
    static QStyle* shared();
};
