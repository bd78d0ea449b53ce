#pragma once
// The fixed addresses of the outside services the update tools scrape (base/constants.h), each
// replaceable through the environment variable of the same name so that tests and the demo
// point the tools at the simulator.
#include <QString>

namespace vantor {

struct TOutsideServices {
    QString NetDisk360Service; // "https://host" without a trailing '/'
    QString AlbumDetailUrl;    // ends with "/picture/detail/"

    // The build's constants, each replaced by VANTOR_NETDISK360_SERVICE / VANTOR_ALBUM_DETAIL_URL
    // when that variable is set and not empty.
    static TOutsideServices FromSettings();
};

} // namespace vantor
