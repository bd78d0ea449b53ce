/*
 * Keeps the process-wide ANSI code page name under a mutex and converts text with it. Each
 * conversion builds a new Qt encoder or decoder from the name current at that call, and falls back
 * to Latin-1 when no valid converter results.
 */
#include "platform/codepage.h"

#include <QMutex>
#include <QStringDecoder>
#include <QStringEncoder>

namespace platform {
namespace {
QMutex g_lock;
QByteArray g_name = QByteArrayLiteral("GBK");

QByteArray CurrentName()
{
    // A copy is returned, so conversions run without holding the lock.
    QMutexLocker lock(&g_lock);
    return g_name;
}
} // namespace

QByteArray AnsiCodePage()
{
    return CurrentName();
}

bool SetAnsiCodePage(const QByteArray &name)
{
    // An unknown name is refused before the lock is taken, so the stored name stays unchanged.
    QStringEncoder probe(name.constData());
    if (!probe.isValid())
        return false;
    QMutexLocker lock(&g_lock);
    g_name = name;
    return true;
}

QByteArray ToAnsi(const QString &text)
{
    QStringEncoder enc(CurrentName().constData(), QStringConverter::Flag::Default);
    if (!enc.isValid())
        return text.toLatin1();
    return enc.encode(text);
}

QString FromAnsi(QByteArrayView bytes)
{
    QStringDecoder dec(CurrentName().constData(), QStringConverter::Flag::Default);
    if (!dec.isValid())
        return QString::fromLatin1(bytes);
    return dec.decode(bytes);
}

bool FromCharset(QByteArrayView bytes, const QByteArray &name, QString *text)
{
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid())
        return false;
    *text = decoder.decode(bytes);
    return true;
}

} // namespace platform
