/*
 * Takes a server list file (argv[1]) through decode, catalogue load and tree fill, printing heap
 * in use, resident size and peak resident size after each stage. The decoded text lives in a block
 * scope, so the report after that block shows what freeing it gives back. Any second argument
 * leaves the view's TreeImages as constructed instead of two empty icons.
 */
#include "base/values.h"
#include "catalogue/retrieval.h"
#include "catalogue/serverinfo.h"
#include "gui/servertree.h"
#include "gui/treeview.h"
#include "net/http/httpjob.h"
#include <QApplication>
#include <QFile>
#include <cstdio>
#include <malloc.h>
static void Report(const char *stage)
{
    struct mallinfo2 mi = mallinfo2();
    FILE *f = fopen("/proc/self/status", "r");
    char line[256];
    long rss = 0, hwm = 0;
    // VmRSS and VmHWM are given in kB, hence the division by 1024; uordblks counts bytes.
    while (fgets(line, sizeof line, f)) {
        sscanf(line, "VmRSS: %ld", &rss);
        sscanf(line, "VmHWM: %ld", &hwm);
    }
    fclose(f);
    printf("%-28s heap-in-use %7.1f MB  rss %7.1f MB  peak %7.1f MB\n", stage, mi.uordblks / 1048576.0, rss / 1024.0,
           hwm / 1024.0);
}
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Report("start");
    QByteArray body;
    {
        QFile f(QString::fromLocal8Bit(argv[1]));
        f.open(QIODevice::ReadOnly);
        body = f.readAll();
    }
    Report("body read");
    vantor::TServerInfo info;
    {
        QString text = vantor::TCatalogueRetrieval::NormaliseLineBreaks(vantor::http::THttpJob::DecodeByContentType(
            std::move(body), QStringLiteral("application/json; charset=utf-8")));
        Report("decoded");
        (void)info.LoadServerListFromJSONString(std::move(text)); // as the retrieval hands it over
        Report("catalogue loaded");
    }
    Report("text freed");
    printf("entries %d\n", info.ServerList().Count());
    vantor::TuTreeView tree;
    tree.resize(300, 400);
    tree.show();
    vantor::TAppState state;
    vantor::TServerTreeView view;
    view.TreeView = &tree;
    if (argc < 3)
        view.TreeImages = {QIcon(), QIcon()};
    vantor::FillServerTree(view, info.ServerList(), state);
    Report("tree filled");
    // Handles pending events so the shown tree is painted before the last report.
    QApplication::processEvents();
    Report("tree painted");
    return 0;
}
