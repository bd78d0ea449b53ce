// vantor-download-bench URL FILE: one package transfer as the launcher makes it (the package
// run's download with resume, streamed to disk), without the unpack. A FILE that exists is
// continued from its end with a range request. Exit code 0 when the transfer completed.
#include "update/package/downloadfile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkAccessManager>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: vantor-download-bench URL FILE\n");
        return 2;
    }
    QNetworkAccessManager nam;
    vantor::TDownContext ctx;
    const QFileInfo file(args[2]);
    ctx.ClientPath = file.absolutePath() + QLatin1Char('/');
    vantor::TDownLoadFile download(ctx, &nam);
    download.FFileType = vantor::ftBase; // transfer only: no unpack
    download.FFileName = file.fileName();
    download.FFullName = file.absoluteFilePath();
    download.FFilePath = ctx.ClientPath;
    download.FUrl = args[1];
    QObject::connect(&download, &vantor::TDownLoadFile::Finished, &app,
                     [&] { app.exit(download.FDownFinish ? 0 : 1); });
    QMetaObject::invokeMethod(&download, &vantor::TDownLoadFile::DownLoad, Qt::QueuedConnection);
    const int code = app.exec();
    if (code != 0)
        std::fprintf(stderr, "vantor-download-bench: %s\n", qPrintable(download.FLastError));
    return code;
}
