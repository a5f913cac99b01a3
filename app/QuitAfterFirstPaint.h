// SPDX-License-Identifier: MIT
#pragma once
// For timing start-up: with SINEGRAPH_EXIT_AFTER_FIRST_PAINT=1 in the
// environment, installQuitAfterFirstPaint() makes the application quit as
// soon as its first paint has been delivered, so "exec to exit" measures
// "exec to first paint". The quit is queued so that it runs only after the
// paint that triggered it has been finished and flushed to the screen.
// Header-only so that the bare window the start-up is compared with uses the
// very same code.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

class QuitAfterFirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_painted = false;
};

inline void installQuitAfterFirstPaint(QCoreApplication& application)
{
    if (qEnvironmentVariable("SINEGRAPH_EXIT_AFTER_FIRST_PAINT") == QLatin1String("1"))
        application.installEventFilter(new QuitAfterFirstPaint(&application));
}
