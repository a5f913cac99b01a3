// SPDX-License-Identifier: MIT
// For timing start-up: preloaded into a Qt program (LD_PRELOAD), this makes
// the application quit as soon as its first paint has been delivered, so that
// "exec to exit" measures "exec to first paint". The quit is queued so that it
// runs only after the paint that triggered it has been finished and flushed to
// the screen. The program itself knows nothing of it, and both programs that
// the start-up script compares are timed with the very same code.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace {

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

// Runs when the program makes its application object.
void installQuitAfterFirstPaint()
{
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new QuitAfterFirstPaint(application));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installQuitAfterFirstPaint)
