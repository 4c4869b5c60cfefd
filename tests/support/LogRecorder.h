#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Keeps the warnings the program writes to its log while the guard lives, instead of printing them; restores the
// previous handler afterwards.
class ScopedLogRecorder {
public:
    ScopedLogRecorder() {
        s_current = this;
        m_previous = qInstallMessageHandler(&ScopedLogRecorder::handler);
    }
    ~ScopedLogRecorder() {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    ScopedLogRecorder(const ScopedLogRecorder&) = delete;
    ScopedLogRecorder& operator=(const ScopedLogRecorder&) = delete;

    QStringList warnings() const {
        QMutexLocker lock(&m_mutex);
        return m_warnings;
    }
    QString text() const { return warnings().join(u'\n'); }

private:
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtWarningMsg && type != QtCriticalMsg)
            return;
        if (ScopedLogRecorder* r = s_current) {
            QMutexLocker lock(&r->m_mutex);
            r->m_warnings << text;
        }
    }

    static inline ScopedLogRecorder* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_warnings;
};
