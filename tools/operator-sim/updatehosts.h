#pragma once
// The hostings the catalogue's update entries may name, as look-alikes on loopback: the files
// themselves, the two net-disk share pages with the 360 disk's share service, and a photo album
// whose pictures carry a file's bytes in their pixels.
//
//   GET /updates/files/<name>            the file
//   GET /netdisk/baidu/s/<name>          share page; its "dlink" names /updates/files/<name>
//   GET /netdisk/360/s/<name>            share page with "surl" (= <name>) and "nid"
//   GET /share/downloadfile?nid=N&shorturl=<name>
//                                        the share service's answer with the "downloadurl"
//   GET /album/<name>                    album page with the "picSign" (= <name>)
//   GET /picture/detail/<name>           the album's pictures: names and addresses, not in order
//   GET /album/pictures/<name>/<i>.bmp   picture i (24-bit bitmap) carrying the i-th part
//
// The files come from --update-files DIR (any regular file of that folder whose name is made of
// letters, digits, '.', '_' and '-'), else from a few built-in demo files. The launcher reaches
// the share service and the album's detail pages through VANTOR_NETDISK360_SERVICE=<base> and
// VANTOR_ALBUM_DETAIL_URL=<base>/picture/detail/.
#include "simhost.h"

#include <QJsonArray>

#include <optional>
#include <string>

namespace sim {

class TUpdateHostsService : public TSimService {
public:
    std::string Name() const override { return "updates"; }
    bool TakeOption(const std::string &name, const std::string &value, std::string &error) override;
    std::string Usage() const override;
    bool Start(TSimHost &host, std::string &error) override;

    // The demo mod info's "updates": one entry of each hosting kind, for the built-in files.
    static QJsonArray DemoUpdateEntries(const std::string &base);

    // Payload bytes one album picture carries, and the width of the pictures.
    static constexpr int kPictureWidth = 32;
    static constexpr int kPartSize = 4096;

private:
    std::optional<std::string> File(const std::string &name) const;

    std::string filesDir_;
};

} // namespace sim
