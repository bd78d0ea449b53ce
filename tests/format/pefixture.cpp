#include "pefixture.h"

#include <QtEndian>

namespace fixture {

vantor::TExecutableStructure SampleRecord()
{
    vantor::TExecutableStructure r;
    r.sTitle = QStringLiteral("Vantor 演示");
    r.ServerListURL = QStringLiteral("http://127.0.0.1:8080/modinfo.json");
    r.ServerListURL2 = QStringLiteral("http://127.0.0.1:8081/modinfo.json");
    r.sAppName = QStringLiteral("传奇");
    r.nGMNum = 7;
    r.nGMChannel = -3;
    r.nSkinOffset = 123;
    r.nSkinSize = 456;
    r.sPromoteId = QStringLiteral("p-1");
    return r;
}

QByteArray Build(const LauncherImage &img)
{
    QByteArray body(img.bodySize, '\x90');
    if (img.pe) {
        body[0] = 'M';
        body[1] = 'Z';
        qToLittleEndian<quint32>(256, body.data() + 0x3C);
        body.replace(256, 4, QByteArray("PE\0\0", 4));
    }
    QByteArray file = body;
    if (img.withRecord)
        file += vantor::BuildRecordTail(img.record, quint32(body.size()));
    file += QByteArray(img.alignment, '\0');
    if (img.certSize > 0 && img.pe) {
        const qint32 certOffset = qint32(file.size());
        file += QByteArray(img.certSize, '\xC5');
        qToLittleEndian<qint32>(certOffset, file.data() + 408);
        qToLittleEndian<qint32>(img.forcedCertSize ? img.forcedCertSize : img.certSize, file.data() + 412);
    }
    return file;
}

} // namespace fixture
