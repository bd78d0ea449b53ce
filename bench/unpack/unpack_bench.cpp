// vantor-unpack-bench ZIP FOLDER: the package run's unpack (directory read, then every entry
// extracted under its rules) of one zip into a folder. Exit code 0 on success.
#include "archive/archive.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: vantor-unpack-bench ZIP FOLDER\n");
        return 2;
    }
    vantor::TZipReader zip;
    zip.SetZipName(args[1]);
    QString error;
    if (!zip.ReadZip(&error)) {
        std::fprintf(stderr, "vantor-unpack-bench: %s\n", qPrintable(error));
        return 1;
    }
    zip.SetDestDir(args[2]);
    if (!zip.Unzip(&error)) {
        std::fprintf(stderr, "vantor-unpack-bench: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
