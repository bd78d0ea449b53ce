/*
 * Builds the service addresses from the environment, falling back to the build's constants.
 */
#include "update/tools/outsideservices.h"

#include "base/constants.h"

namespace vantor {

TOutsideServices TOutsideServices::FromSettings()
{
    const auto pick = [](const char *variable, const char *builtIn) {
        const QString v = qEnvironmentVariable(variable);
        return v.isEmpty() ? QString::fromUtf8(builtIn) : v;
    };
    TOutsideServices s;
    s.NetDisk360Service = pick("VANTOR_NETDISK360_SERVICE", kNetDisk360Service);
    while (s.NetDisk360Service.endsWith(QLatin1Char('/')))
        s.NetDisk360Service.chop(1);
    s.AlbumDetailUrl = pick("VANTOR_ALBUM_DETAIL_URL", kAlbumDetailUrl);
    return s;
}

} // namespace vantor
