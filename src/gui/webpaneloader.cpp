#include "gui/webpaneloader.h"

#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace vantor {
namespace {

constexpr char kModuleFile[] = "libvantor-webpane.so";

using TAbiFn = int (*)();
using TCreateFn = QWidget *(*)(QWidget *);

struct TLoadedModule {
    TCreateFn create = nullptr;
    QString why;
    bool tried = false;
};

TLoadedModule &Module()
{
    static TLoadedModule module;
    return module;
}

} // namespace

void PrepareWebPane()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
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

QWidget *CreateEngineView(QWidget *parent, QString *why)
{
    TLoadedModule &m = Module();
#ifdef VANTOR_NO_WEB_ENGINE
    if (!m.tried) {
        m.tried = true;
        m.why = QStringLiteral(VANTOR_NO_WEB_ENGINE);
    }
#endif
    if (!m.tried) {
        m.tried = true;
        QStringList reasons;
        for (const QString &path : WebPaneModuleCandidates()) {
            QString reason;
            if ((m.create = Load(path, &reason))) {
                m.why = path;
                break;
            }
            reasons << reason;
        }
        if (!m.create)
            m.why = reasons.join(QStringLiteral("; "));
    }
    if (why)
        *why = m.why;
    return m.create ? m.create(parent) : nullptr;
}

} // namespace vantor
