#pragma once
// The short-lived worker of one server-list fetch: it performs the GET on its own thread with its
// own network manager and hands the text over by signal. It touches nothing else.
#include "catalogue/httpget.h"

#include <QThread>

namespace vantor {

class TSrvListFetch : public QThread {
    Q_OBJECT
public:
    TSrvListFetch(QString url, THttpLimits limits, QObject *parent = nullptr);

    // Line breaks become "\n" and the text ends with one, as a line list would give it back.
    static QString NormaliseLineBreaks(QString text);

signals:
    // Emitted from the worker thread; connect with a queued connection.
    void RequestStarted();
    void Fetched(const QString &text);
    void Failed(const QString &reason);

protected:
    void run() override;

private:
    QString url_;
    THttpLimits limits_;
};

} // namespace vantor
