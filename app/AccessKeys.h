// SPDX-License-Identifier: MIT
#pragma once
// Automatic access keys for menu entries, which Qt does not assign itself.
// Each caption without an access key of its own ("&" before a character;
// "&&" is a plain ampersand) gets one: the first letter or digit of the
// caption, in caption order, that no sibling has taken yet, letter case
// ignored. A caption with no free letter or digit keeps none.

#include <QStringList>

class QWidget;

// The captions of one menu level, in menu order, with the keys written in.
QStringList withAccessKeys(const QStringList& captions);

// Writes the keys into the captions of the entries of a menu or menu bar
// (its actions that are not separators).
void assignAccessKeys(QWidget* menu);
