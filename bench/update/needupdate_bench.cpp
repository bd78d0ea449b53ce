// Runs the update tools' need test for every file of a client folder, as the update flows do for
// the catalogue's entries: one tool per entry, its target compared with the entry's digest.
//
//   vantor-needupdate-bench LIST
//
// LIST is md5sum's output for the folder's files, written in that folder ("<md5>  <path>" per
// line, the digest in lower case). Exit 0 when every file matches its digest, 1 when one does not
// (a wrong digest would be a fault), 2 on bad input. The time spent inside the need tests goes to
// standard error.
#include "update/tools/updatetool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTextStream>

#include <cstdio>

using namespace vantor;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    QFile list(QString::fromLocal8Bit(argv[1]));
    if (!list.open(QIODevice::ReadOnly))
        return 2;
    const QString home = QFileInfo(list).absolutePath();
    std::vector<TUpdateEntry> entries;
    while (!list.atEnd()) {
        const QString line = QString::fromLocal8Bit(list.readLine()).trimmed();
        if (line.size() < 35)
            continue;
        TUpdateEntry e;
        e.Code = line.left(32);
        e.FileName = line.mid(34);
        entries.push_back(e);
    }
    QNetworkAccessManager nam;
    const TOutsideServices services = TOutsideServices::FromSettings(); // read once, as the manager does
    qint64 inside = 0;
    int needed = 0;
    QElapsedTimer clock;
    for (TUpdateEntry &e : entries) {
        const std::unique_ptr<TUpdateTool> tool = std::move(TUpdateTool::CreateTool(e, &nam, services).Tool);
        tool->SetHomePath(home);
        clock.start();
        needed += tool->CheckNeedUpdate() ? 1 : 0;
        inside += clock.nsecsElapsed();
    }
    std::fprintf(stderr, "%zu entries, %d to update, %.3f s in the need tests\n", entries.size(), needed,
                 double(inside) / 1e9);
    return needed == 0 && !entries.empty() ? 0 : 1;
}
