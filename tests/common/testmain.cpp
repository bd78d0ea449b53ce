#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The update tools' outside services are never reached from a test: unless a test points them
    // at its simulator, they are a closed port on this machine (children inherit this).
    for (const char *name : {"VANTOR_NETDISK360_SERVICE", "VANTOR_ALBUM_DETAIL_URL"})
        if (qEnvironmentVariableIsEmpty(name))
            qputenv(name, "http://127.0.0.1:9");
    // Desktop and menu entries and their icons land in a folder of the run's own, never in the
    // user's menu (children inherit it).
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("LC_ALL"))
        qputenv("LC_ALL", "C.UTF-8"); // archive entry names are read as UTF-8
    ::testing::InitGoogleTest(&argc, argv);
    // As the launcher does: the engine of the web pane shares OpenGL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
