/*
 * Runs packed launcher copies as child processes inside one private temporary folder. PackCopy
 * asks vantor-pack for its identity template, lays the test's fields over it and packs a copy.
 * Start launches a program with an environment built from the system one, then the fixture's
 * variables, then its removals. TraceText and WaitForTrace read the trace file each run writes.
 * StartVirtualDisplay has to come before Start for a program to use the display, and the
 * destructor kills every started process and stops Xvfb.
 */
#include "launcherfixture.h"

#include "common/testutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QThread>

namespace e2e {

LauncherFixture::LauncherFixture()
{
    // Start hands this folder to programs as TMPDIR, so it has to exist before the first start.
    QDir(dir_.path()).mkpath(QStringLiteral("tmp"));
}

LauncherFixture::~LauncherFixture()
{
    // Processes still running at teardown are killed outright rather than asked to end, and each
    // one gets up to 5 s to finish before dir_ is removed.
    for (auto &p : procs_) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    if (xvfb_ && xvfb_->state() != QProcess::NotRunning) {
        // Xvfb is asked to terminate first and is killed only if it has not ended within 10 s.
        xvfb_->terminate();
        if (!xvfb_->waitForFinished(10000)) {
            xvfb_->kill();
            xvfb_->waitForFinished(5000);
        }
    }
}

QString LauncherFixture::StartVirtualDisplay(QSize size)
{
    // The server picks a free display number and writes it to the descriptor given: no clash
    // with other displays on the machine.
    xvfb_ = std::make_unique<QProcess>();
    xvfb_->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"),
                                          QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                                          QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb_->waitForStarted(10000))
        return QString();
    QByteArray number;
    QElapsedTimer t;
    t.start();
    // With -displayfd 1 the number arrives on standard output. Reading stops at the first full
    // line, when Xvfb exits, or after 30 s; for example "5\n" gives ":5".
    while (!number.contains('\n') && t.elapsed() < 30000 && xvfb_->state() == QProcess::Running) {
        xvfb_->waitForReadyRead(200);
        number += xvfb_->readAllStandardOutput();
    }
    if (!number.contains('\n'))
        return QString();
    display_ = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    // These go into env_, so only programs started from now on see this display, and xcb replaces
    // the offscreen platform that Start sets.
    env_.insert(QStringLiteral("DISPLAY"), display_);
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return display_;
}

QImage LauncherFixture::GrabDisplay() const
{
    if (display_.isEmpty())
        return QImage();
    QProcess grab;
    // import writes the root window as PNG to standard output; a timeout or a non-zero exit gives
    // a null image.
    grab.start(QStringLiteral("import"), {QStringLiteral("-display"), display_, QStringLiteral("-window"),
                                          QStringLiteral("root"), QStringLiteral("png:-")});
    if (!grab.waitForFinished(30000) || grab.exitCode() != 0)
        return QImage();
    return QImage::fromData(grab.readAllStandardOutput(), "PNG");
}

QString LauncherFixture::PackCopy(const QString &name, const QJsonObject &fields, const QString &skin,
                                  const QStringList &moreArgs)
{
    QProcess t;
    t.start(testutil::BinDir() + QStringLiteral("/vantor-pack"), {QStringLiteral("identity-template")});
    // If the template output is not JSON, fromJson gives an empty object, and id then holds only
    // the given fields.
    t.waitForFinished(30000);
    QJsonObject id = QJsonDocument::fromJson(t.readAllStandardOutput()).object();
    // A given field replaces the template key of the same name; every other template key is kept.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        id[it.key()] = it.value();
    const QString idPath = dir_.filePath(name + QStringLiteral(".json"));
    testutil::WriteFile(idPath, QJsonDocument(id).toJson());
    const QString out = dir_.filePath(name);
    QStringList args{QStringLiteral("pack"),
                     QStringLiteral("--launcher"),
                     testutil::BinDir() + QStringLiteral("/vantor-launcher"),
                     QStringLiteral("--identity"),
                     idPath,
                     QStringLiteral("--out"),
                     out};
    if (!skin.isEmpty())
        args << QStringLiteral("--skin") << skin;
    args << moreArgs;
    QProcess p;
    p.start(testutil::BinDir() + QStringLiteral("/vantor-pack"), args);
    p.waitForFinished(60000);
    // A non-zero exit from the packer gives an empty path, which the tests assert against.
    if (p.exitCode() != 0)
        return QString();
    return out;
}

QProcess *LauncherFixture::Start(const QString &program, const QString &traceName)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Offscreen is only the default, because env_ is applied afterwards and can set xcb with a
    // display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VANTOR_TRACE"), dir_.filePath(traceName + QStringLiteral(".log")));
    env.insert(QStringLiteral("TMPDIR"), dir_.filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("HOME"), dir_.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("data")));
    for (const QString &name : env_.keys())
        env.insert(name, env_.value(name));
    // Removals are applied last, so UnsetEnv wins over both the system environment and SetEnv.
    for (const QString &name : unset_)
        env.remove(name);
    p->setProcessEnvironment(env);
    // Without CaptureStandardError, standard error goes to the test's terminal; with it, the test
    // can read it through readAllStandardError.
    p->setProcessChannelMode(captureErr_ ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    p->start(program, {});
    p->waitForStarted(10000);
    // The fixture owns the process, and the returned pointer stays valid until teardown.
    procs_.push_back(std::move(p));
    return procs_.back().get();
}

QString LauncherFixture::TraceText(const QString &traceName) const
{
    return QString::fromUtf8(testutil::ReadFile(dir_.filePath(traceName + QStringLiteral(".log"))));
}

bool LauncherFixture::WaitForTrace(const QString &traceName, const QString &needle, int ms) const
{
    QElapsedTimer t;
    t.start();
    // The whole trace file is re-read about every 100 ms: 50 ms of event processing plus 50 ms of
    // sleep. Processing events lets in-process work and QProcess signals move on. The final check
    // after the deadline catches a line written at the last moment.
    while (t.elapsed() < ms) {
        if (TraceText(traceName).contains(needle))
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return TraceText(traceName).contains(needle);
}

} // namespace e2e
