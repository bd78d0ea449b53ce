#pragma once
// Where the package run stands, beyond its status text and byte counts: which phase the worker is
// in, which package it works on and whether that package is being downloaded or unpacked. The
// worker sends a copy whenever something of it changes; the display shows it.
#include <QMetaType>
#include <QString>

namespace vantor {

// The run's phases, in the order the worker goes through them.
enum class TPackagePhase {
    GetUpgrade, // decide which packages are needed (main package, version document)
    DownLoad,   // download and unpack the queued packages
    Finish,     // rewrite the client's environment file
    Done,       // the worker's steps have ended
};

enum TDownLoadStep { dDownLoad, dMoveFile, dUnZipFile, dInOne };

struct TPackageState {
    TPackagePhase Phase = TPackagePhase::GetUpgrade;
    bool HasCurrent = false; // a package is being processed
    int CurrentIndex = 0;
    QString FileName; // of the current package
    TDownLoadStep Step = dDownLoad;
    int FileCount = 0; // packages queued

    bool operator==(const TPackageState &) const = default;
};

} // namespace vantor

Q_DECLARE_METATYPE(vantor::TPackageState)
