// Loading a large server list: the launcher's whole path (parse, catalogue, tree fill) against a
// bare QJsonDocument::fromJson of the same text.
#include "base/values.h"
#include "catalogue/retrieval.h"
#include "catalogue/serverinfo.h"
#include "catalogue/srvlist.h"
#include "gui/servertree.h"
#include "gui/treeview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Sizes of the generated list; the tree benchmark checks its result against both: 100 top-level
// group items and 10000 catalogue entries.
constexpr int kServers = 10000;
constexpr int kGroups = 100;

// Servers interleaved over the groups, as operators list them by opening date.
const QString &ServerListText()
{
    // Built on the first call and kept for the process, so a benchmark calling this inside its
    // loop pays the build only in its first iteration, and only if no earlier benchmark called it.
    static const QString text = [] {
        QJsonArray groups;
        for (int g = 1; g <= kGroups; ++g)
            groups.append(QJsonObject{{"name", QStringLiteral("第%1区").arg(g)}, {"tag", g}, {"hide", 0}});
        QJsonArray servers;
        // Server i goes to group i % 100 + 1, so neighbours land in different groups (0 in 1, 99
        // in 100, 100 in 1 again). State is 2 for every fifth server and i % 4 + 1 otherwise.
        // Servers with i % 3 == 0 get an empty address; the rest get 10.0.(i/250).(i%250), so 251
        // gives 10.0.1.1.
        for (int i = 0; i < kServers; ++i)
            servers.append(
                QJsonObject{{"tag", i % kGroups + 1},
                            {"mainsrvid", i},
                            {"state", i % 5 == 4 ? 2 : i % 4 + 1},
                            {"srvip", i % 3 ? QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250) : QString()},
                            {"srvid", QString::number(1000 + i)},
                            {"srvname", QStringLiteral("服务器%1").arg(i)},
                            {"port", QString::number(7000 + i % 100)},
                            {"beta", "0"},
                            {"urlsuffix", ""},
                            {"name_color", "#ffcc00"}});
        QJsonObject root{{"srvRoot", "game.example"},
                         {"resURL", ""},
                         {"sceneURL", ""},
                         {"gmResURL", ""},
                         {"resVer", "1.0.0"},
                         {"refer", "bench"},
                         {"serverGroup", groups},
                         {"custom", QJsonObject{{"hideCopyright", 0}}},
                         {"serverData", servers}};
        // Indented output, so the parsers also meet the layout whitespace of a formatted document.
        return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented));
    }();
    return text;
}

void BM_BareFromJson(benchmark::State &state)
{
    // Encoded before the loop, so only fromJson is timed; the byte count also feeds the throughput
    // figure.
    const QByteArray bytes = ServerListText().toUtf8();
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_BareFromJson)->Unit(benchmark::kMillisecond);

void BM_ParseDocument(benchmark::State &state)
{
    for (auto _ : state) {
        vantor::TSrvlist list;
        (void)list.InitServerLst(ServerListText());
        // Using the count keeps the parse from being treated as dead work.
        benchmark::DoNotOptimize(list.Count());
    }
}
BENCHMARK(BM_ParseDocument)->Unit(benchmark::kMillisecond);

void BM_ParseAndCatalogue(benchmark::State &state)
{
    for (auto _ : state) {
        vantor::TServerInfo info;
        (void)info.LoadServerListFromJSONString(ServerListText());
        benchmark::DoNotOptimize(info.ServerList().Count());
    }
}
BENCHMARK(BM_ParseAndCatalogue)->Unit(benchmark::kMillisecond);

// The launcher's LoadServerList: catalogue, display defaults, tree with selection.
void BM_LoadServerListWithTree(benchmark::State &state)
{
    // All wiring is done once, outside the timed loop; only the load and what it sets off through
    // these connections is measured.
    vantor::TServerInfo info;
    vantor::TuTreeView tree;
    vantor::TAppState values;
    vantor::TCatalogueContext ctx;
    ctx.ServerInfo = &info;
    vantor::TCatalogueRetrieval retrieval(ctx);
    QObject::connect(&retrieval, &vantor::TCatalogueRetrieval::DisplayDefaultsLoaded,
                     [&values](const vantor::TDisplayDefaults &d) {
                         values.Display = vantor::ApplyDisplayDefaults(values.Display, d, std::nullopt);
                     });
    vantor::TServerTreeView view;
    view.TreeView = &tree;
    // Each call of the lambda hands back a copy of view whose TreeView still points at tree, the
    // widget checked after the loop.
    vantor::FollowCatalogue(
        retrieval, [&view] { return view; }, values);
    for (auto _ : state) {
        // Emptied each iteration so every load starts from an empty catalogue, which the entry
        // count check after the loop relies on.
        info.Clear();
        (void)retrieval.LoadServerList(ServerListText());
        benchmark::DoNotOptimize(tree.topLevelItemCount());
    }
    // Checked once after timing, so a load that built the wrong tree or count is reported as an
    // error rather than as a time.
    if (tree.topLevelItemCount() != kGroups || info.ServerList().Count() != kServers)
        state.SkipWithError("unexpected tree");
}
BENCHMARK(BM_LoadServerListWithTree)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Offscreen unless a platform is already chosen, so the widget benchmark runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Flags the benchmark library did not consume end the run with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
