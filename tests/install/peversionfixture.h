#pragma once
// Minimal PE images with a version resource, built byte by byte for the tests.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace fixture {

struct PeVersion {
    QList<QPair<QString, QString>> strings{{QStringLiteral("FileDescription"), QStringLiteral("game Module")},
                                           {QStringLiteral("FileVersion"), QStringLiteral("1.0.0.1")}};
    quint16 language = 0x0804;
    quint16 codePage = 0x04B0;
    QString tableKey;        // empty: from language and code page, lower case as tools write it
    bool translation = true; // a VarFileInfo\Translation entry
    bool pe32plus = false;
    bool withResource = true;
};

// The VS_VERSIONINFO bytes alone.
QByteArray VersionResource(const PeVersion &v);
// A PE image whose one section holds the resource directory and the version resource.
QByteArray PeImage(const PeVersion &v);

} // namespace fixture
