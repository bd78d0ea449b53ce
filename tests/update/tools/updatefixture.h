#pragma once
// The simulator serving a folder of update files on 127.0.0.1, a fresh home folder per test, and
// a tool's cycle run to its end with everything it reported.
#include "update/qtprinters.h"

#include "common/simprocess.h"
#include "update/tools/updatetool.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <functional>

struct TToolRun {
    vantor::TToolOutcome outcome = vantor::TToolOutcome::None;
    QString raised;
    QStringList texts;
    int begins = 0;
    int ends = 0;
    QList<QPair<qint64, qint64>> progress;
    QString tempFile;
};

class UpdateFixture : public testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // A path below the home folder.
    QString Home(const char *relative = "") const;
    // The served files: a.dat (100 kB), album.bin (three album pictures' worth), empty.dat.
    static QString FilePath(const char *name);
    static QByteArray File(const char *name);

    // An entry of `kind`; a url starting with '/' is on the simulator.
    vantor::TUpdateEntry Entry(vantor::TupDownKind kind, const QString &url, const char *fileName,
                               const char *path) const;
    // CreateTool with the home folder, "Res\" as resource folder and the simulator's outside
    // services; the whole cycle, waited for. `onText` sees each text as it is printed (the
    // install follows "更新完成：" at once, in the same call).
    TToolRun Run(vantor::TUpdateEntry &entry, const std::function<void(const QString &text)> &onText = {});

    static TSimProcess *sim_;
    static QTemporaryDir *files_;
    QTemporaryDir home_;
    QNetworkAccessManager nam_;
    vantor::TOutsideServices services_;
};
