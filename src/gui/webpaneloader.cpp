#include "gui/webpaneloader.h"

#include "base/trace.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLibraryInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace vantor {
namespace {

constexpr char kModuleFile[] = "libvantor-webpane.so";

using TAbiFn = int (*)();
using TCreateFn = QWidget *(*)(QWidget *);

} // namespace

TEngineEnvironment EngineEnvironment(bool runningAsRoot, bool sandboxDisabled, const QByteArray &chromiumFlags)
{
    TEngineEnvironment e;
    e.DisableSandbox = runningAsRoot && !sandboxDisabled;
    e.ChromiumFlags = chromiumFlags;
    // Chromium writes its own log lines (GPU set-up, command buffers) straight to the terminal;
    // only fatal ones are kept, unless whoever started us chose a level.
    if (!chromiumFlags.contains("--log-level") && !chromiumFlags.contains("--enable-logging"))
        e.ChromiumFlags = (chromiumFlags.trimmed() + " --log-level=3").trimmed();
    return e;
}

void PrepareWebPane()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    bool root = false;
#ifdef Q_OS_UNIX
    root = ::getuid() == 0 || ::geteuid() == 0;
#endif
    const TEngineEnvironment e = EngineEnvironment(root, qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"),
                                                   qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"));
    if (e.DisableSandbox) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        Trace(QStringLiteral("以 root 身份运行: 网页组件不使用沙箱 (QTWEBENGINE_DISABLE_SANDBOX=1)"));
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", e.ChromiumFlags);
}

QStringList WebPaneModuleCandidates()
{
    const QString own = QDir(platform::ExecutableDir()).absolutePath();
    QStringList out{own + QStringLiteral("/vantor-modules/") + QLatin1String(kModuleFile),
                    QDir::cleanPath(own + QStringLiteral("/../lib/vantor/")) + QLatin1Char('/') +
                        QLatin1String(kModuleFile)};
#ifdef VANTOR_MODULE_DIR
    const QString built = QStringLiteral(VANTOR_MODULE_DIR "/") + QLatin1String(kModuleFile);
    if (!out.contains(built))
        out << built;
#endif
    return out;
}

namespace {
// Loads one candidate; null with the reason when it is no usable module.
TCreateFn Load(const QString &path, QString *why)
{
    if (!QFileInfo(path).isFile()) {
        *why = QStringLiteral("%1: not found").arg(path);
        return nullptr;
    }
    // Never unloaded: the engine keeps threads and objects of its own until the process ends.
    auto *lib = new QLibrary(path);
    lib->setLoadHints(QLibrary::PreventUnloadHint);
    const auto abi = reinterpret_cast<TAbiFn>(lib->resolve("vantor_webpane_abi"));
    const auto create = reinterpret_cast<TCreateFn>(lib->resolve("vantor_webpane_create"));
    if (!abi || !create) {
        *why = QStringLiteral("%1: %2").arg(path, lib->errorString());
        delete lib;
        return nullptr;
    }
    if (abi() != kWebPaneAbi) {
        *why = QStringLiteral("%1: module version %2, launcher needs %3").arg(path).arg(abi()).arg(kWebPaneAbi);
        delete lib;
        return nullptr;
    }
    return create;
}
} // namespace

QString ProbeWebPaneModule(const QString &path)
{
    QString why;
    return Load(path, &why) ? QString() : why;
}

QString EngineProcessProblem()
{
    // Where the engine looks for its page process; it ends the whole process when it finds none.
    const QString name = QStringLiteral("QtWebEngineProcess");
    QStringList candidates;
    const QString chosen = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!chosen.isEmpty())
        candidates << chosen;
    else
        candidates << QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QLatin1Char('/') + name
                   << QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    for (const QString &path : candidates) {
        if (QFileInfo(path).isExecutable())
            return QString();
    }
    return QStringLiteral("%1 not found (%2)").arg(name, candidates.join(QStringLiteral(", ")));
}

QWidget *CreateEngineView(QWidget *parent, QString *why)
{
    if (const QString problem = EngineProcessProblem(); !problem.isEmpty()) {
        if (why)
            *why = problem;
        return nullptr;
    }
    // Looked for at each pane: a module loaded before stays loaded, and finding it again costs a
    // look-up of its two symbols.
#ifdef VANTOR_NO_WEB_ENGINE
    if (why)
        *why = QStringLiteral(VANTOR_NO_WEB_ENGINE);
    return nullptr;
#else
    QStringList reasons;
    for (const QString &path : WebPaneModuleCandidates()) {
        QString reason;
        if (const TCreateFn create = Load(path, &reason)) {
            if (why)
                *why = path;
            return create(parent);
        }
        reasons << reason;
    }
    if (why)
        *why = reasons.join(QStringLiteral("; "));
    return nullptr;
#endif
}

} // namespace vantor
