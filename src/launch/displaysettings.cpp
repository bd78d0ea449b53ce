/*
 * Supplies the display settings' resolution texts and turns a chosen "WxH" text into the display
 * width and height. ResolutionTexts returns one shared fixed list, built once. ScreenSizeTexts
 * derives a sorted list without repeats from the reported modes, and SetDisplaySize parses a text
 * back into TDisplayValues.
 */
#include "launch/displaysettings.h"

#include <algorithm>

namespace vantor {

const QStringList &ResolutionTexts()
{
    static const QStringList texts{
        QStringLiteral("1920x1080"), QStringLiteral("1600x1024"), QStringLiteral("1600x900"),
        QStringLiteral("1440x900"),  QStringLiteral("1366x768"),  QStringLiteral("1280x800"),
        QStringLiteral("1280x768"),  QStringLiteral("1152x864"),  QStringLiteral("1024x768"),
        QStringLiteral("800x600"),
    };
    return texts;
}

QStringList ScreenSizeTexts(const std::vector<QSize> &modes)
{
    std::vector<QSize> collected;
    for (const QSize &mode : modes) {
        // Modes exactly 640 pixels wide are dropped too, so 640x480 never appears.
        if (mode.width() <= 640)
            continue;
        if (std::find(collected.begin(), collected.end(), mode) == collected.end())
            collected.push_back(mode);
    }
    std::sort(collected.begin(), collected.end(), [](const QSize &a, const QSize &b) {
        // Width decides first: 1280x1024 sorts before 1366x768, and 1280x800 before 1280x1024.
        return a.width() != b.width() ? a.width() < b.width() : a.height() < b.height();
    });
    QStringList texts;
    for (const QSize &size : collected)
        texts << QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    if (texts.isEmpty())
        texts << QStringLiteral("800x600") << QStringLiteral("1024x768");
    return texts;
}

void SetDisplaySize(TDisplayValues &display, const QString &text)
{
    // "WxH": a part that is not a number leaves its value as it was.
    const QStringList parts = text.split(QLatin1Char('x'));
    // "1920x1080x32" splits into three parts and "1920" into one, so neither changes anything.
    // Width and height are set together or not at all.
    if (parts.size() != 2)
        return;
    bool okWidth = false, okHeight = false;
    const int width = parts[0].toInt(&okWidth);
    const int height = parts[1].toInt(&okHeight);
    if (okWidth && okHeight) {
        display.DispWidth = width;
        display.DispHeight = height;
    }
}

} // namespace vantor
