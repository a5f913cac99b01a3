// SPDX-License-Identifier: MIT
#include "AccessKeys.h"

#include <QAction>
#include <QList>
#include <QSet>
#include <QWidget>

#include <optional>

namespace {

// Access keys are given out in two passes over the captions of one menu level. The first collects
// the keys already written in, so a generated key cannot take one that a later caption owns; the
// second inserts "&" where a caption has none. assignAccessKeys() feeds in the texts of a widget's
// actions and writes the results back by position.
std::optional<QChar> ownAccessKey(const QString& caption)
{
    // Stops one short of the end, so a lone trailing "&" counts as no key.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] == u'&') {
            ++i; // "&&" shows one "&"
            continue;
        }
        return caption[i + 1].toUpper();
    }
    return std::nullopt;
}

bool canBeKey(QChar c) { return c.isLetter() || c.isDigit(); }

} // namespace

QStringList withAccessKeys(const QStringList& captions)
{
    QSet<QChar> taken;
    for (const QString& caption : captions) {
        if (const auto key = ownAccessKey(caption))
            taken.insert(*key);
    }

    QStringList result;
    result.reserve(captions.size());
    for (const QString& caption : captions) {
        QString withKey = caption;
        // With "&Open", "Print", "Page", O is taken at first; "Print" becomes "&Print", and
        // "Page", finding P taken, becomes "P&age".
        if (!ownAccessKey(caption)) {
            for (qsizetype i = 0; i < caption.size(); ++i) {
                if (caption[i] == u'&') {
                    ++i; // the second "&" of a plain ampersand
                    continue;
                }
                const QChar key = caption[i].toUpper();
                if (canBeKey(caption[i]) && !taken.contains(key)) {
                    taken.insert(key);
                    withKey.insert(i, u'&');
                    break;
                }
            }
        }
        result.append(withKey);
    }
    return result;
}

void assignAccessKeys(QWidget* menu)
{
    QList<QAction*> entries;
    QStringList captions;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        // Both lists skip separators together, so index i means the same entry in each.
        entries.append(action);
        captions.append(action->text());
    }
    const QStringList keyed = withAccessKeys(captions);
    for (qsizetype i = 0; i < entries.size(); ++i)
        entries[i]->setText(keyed[i]);
}
