// Skin load of the demo skin, stage by stage and as a whole, against a bare Qt window.
//
// Run offscreen: QT_QPA_PLATFORM=offscreen build/bin/skinload_bench
// The demo skin is drawn first by vantor-demo-skin (next to this program) into a temporary folder.
#include "base/cipher.h"
#include "base/constants.h"
#include "base/values.h"
#include "format/binaryformat.h"
#include "format/skinblock.h"
#include "gui/mainform.h"
#include "gui/skinclasses.h"
#include "gui/splashform.h"
#include "gui/webpaneloader.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>

using namespace vantor;

namespace {

QByteArray g_block;  // enciphered, compressed
QByteArray g_zlib;   // deciphered
QByteArray g_stream; // component stream

void BM_Decipher(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DecipherBytes(g_block, QString::fromLatin1(kSkinPass)));
    state.SetBytesProcessed(state.iterations() * g_block.size());
}
BENCHMARK(BM_Decipher)->Unit(benchmark::kMicrosecond);

void BM_DecipherAndInflate(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(skin::OpenSkinBlock(g_block));
    state.SetBytesProcessed(state.iterations() * g_stream.size());
}
BENCHMARK(BM_DecipherAndInflate)->Unit(benchmark::kMicrosecond);

void BM_ReadStream(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(skin::ReadBinary(g_stream));
    state.SetBytesProcessed(state.iterations() * g_stream.size());
}
BENCHMARK(BM_ReadStream)->Unit(benchmark::kMicrosecond);

// Widgets from the tree, pictures decoded, nothing shown.
void BM_BuildWidgets(benchmark::State &state)
{
    const auto read = skin::ReadBinary(g_stream);
    for (auto _ : state) {
        TuForm form;
        benchmark::DoNotOptimize(BuildSkin(&form, *read.root));
    }
}
BENCHMARK(BM_BuildWidgets)->Unit(benchmark::kMillisecond);

// The whole load as the launcher does it: block -> window bound, shown and painted, splash composed.
void BM_SkinLoadShown(benchmark::State &state)
{
    TAppState values;
    values.Display.TrueColorDisplay = true;
    for (auto _ : state) {
        TSplashForm_Login_Vantorix splash(&values);
        TMainForm form(nullptr, nullptr, &values);
        splash.SetMainForm(&form);
        form.LoadFromSkinBlock(g_block);
        splash.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(form.grab());
    }
}
BENCHMARK(BM_SkinLoadShown)->Unit(benchmark::kMillisecond);

// The baseline: a bare window of the same size created, shown and painted.
void BM_BareWindowShown(benchmark::State &state)
{
    for (auto _ : state) {
        QWidget window;
        window.resize(900, 520);
        window.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(window.grab());
    }
}
BENCHMARK(BM_BareWindowShown)->Unit(benchmark::kMillisecond);

bool PrepareDemoSkin(QTemporaryDir &dir)
{
    const QString generator = QCoreApplication::applicationDirPath() + "/vantor-demo-skin";
    QProcess process;
    process.start(generator, {dir.path(), QStringLiteral(VANTOR_DEMO_TEMPLATE)});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(generator));
        return false;
    }
    QFile text(dir.filePath("demo-skin.txt"));
    if (!text.open(QIODevice::ReadOnly))
        return false;
    QString error;
    g_block = skin::BuildSkinBlock(text.readAll(), &error);
    if (g_block.isEmpty()) {
        std::fprintf(stderr, "demo skin: %s\n", qPrintable(error));
        return false;
    }
    g_zlib = DecipherBytes(g_block, QString::fromLatin1(kSkinPass));
    g_stream = skin::OpenSkinBlock(g_block).value_or(QByteArray());
    std::fprintf(stderr, "demo skin: block %lld bytes, stream %lld bytes\n", qlonglong(g_block.size()),
                 qlonglong(g_stream.size()));
    return !g_stream.isEmpty();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    vantor::PrepareWebPane();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!PrepareDemoSkin(dir))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
