#pragma once
// Synthetic launcher files: a minimal PE image (or any bytes), the packed record tail, alignment and
// an optional certificate table whose directory entry is filled in the PE header.
#include "format/exeinfo.h"

#include <QByteArray>

namespace fixture {

struct LauncherImage {
    bool pe = true;
    int peBits = 32;       // 32: PE32 optional header, 64: PE32+
    quint32 lfanew = 256;  // where the "PE" signature lies
    int directories = 16;  // NumberOfRvaAndSizes
    int bodySize = 4096; // size of the image as built
    bool withRecord = true;
    vantor::TExecutableStructure record;
    int alignment = 0;         // bytes between the trailer and the certificate table
    int certSize = 0;          // 0: unsigned
    qint32 forcedCertSize = 0; // non-zero: written to the header instead of the real size
};

QByteArray Build(const LauncherImage &img);
// File offset of the certificate table's directory entry in the image's header.
qint64 CertEntryAt(const LauncherImage &img);
vantor::TExecutableStructure SampleRecord();

} // namespace fixture
