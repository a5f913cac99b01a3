// SPDX-License-Identifier: MIT
#pragma once
// The forms are laid out in pixels for a screen of 96 dpi, on which their
// font, 8 pt "MS Sans Serif", has a text height of 13 pixels. On a screen of
// another density every control's position and size, and the main window's
// client size, are scaled by the ratio of the design's text height at that
// density to 13 (16 at 120 dpi, 26 at 192), and the fonts' heights in whole
// pixels by the ratio of the dpi to 96 (11 px at 96 dpi, 14 at 120, 22 at
// 192). Qt's own scaling to the screen's dpi is turned off at start-up
// (StartUp.h), so that nothing is scaled twice. A scale factor the user gives
// (QT_SCALE_FACTOR, or QT_SCREEN_SCALE_FACTORS with a font dpi of 96) still
// makes each pixel of the forms that many device pixels, as in every other
// program, so what the user sees is the design at the dpi of the texts in
// device pixels: Xft.dpi or QT_FONT_DPI at 192, or 96 with a factor of 2, all
// give the forms of 192 dpi. The picture keeps one pixel per device pixel.
//
// Where the design's font is not installed, its place is taken by a face of
// nearly the same widths and the same text height, so that every text of the
// forms shows whole.

#include <QRect>
#include <QSize>

class QWidget;

// Makes "MS Sans Serif" stand for the substitute face unless the real one is
// installed. Call before the first form is made.
void substituteDesignFont();

// The design's text height on a screen of the given dpi, in whole pixels.
int designTextHeight(double dpi);
// The design's text height on the screen a widget is on.
int designTextHeight(const QWidget* widget);

// A length or coordinate of the design, scaled to a text height.
int scaledToTextHeight(int value, int textHeight);
QSize scaledToTextHeight(QSize size, int textHeight);
QRect scaledToTextHeight(const QRect& rect, int textHeight);

// A font height of the design, in pixels at 96 dpi, at the given dpi: to the
// nearest pixel, halves away from zero.
int scaledToDpi(int pixels, double dpi);

// Gives the form and each of its widgets whose font the .ui sets that font
// in whole pixels at the form's dpi. The .ui holds the design's sizes in
// points (8 pt, 12 pt); their heights at 96 dpi are those sizes in whole
// pixels (11 px, 16 px), and those are what is scaled.
void scaleFonts(QWidget* form);

// Scales the position and size of every control placed on form by the
// ratio of textHeight to 13. Labels that size themselves are sized again.
void scaleControls(QWidget* form, int textHeight);
