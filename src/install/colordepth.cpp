/*
 * Checks the display's colour depth at start-up and tries to switch it to 32 bits, building a
 * message when the switch fails. The depth reader, the changer and the message sink all come in
 * through a ColorDepthCheck.
 */
#include "install/colordepth.h"

#include "base/trace.h"
#include "platform/display.h"

namespace vantor {

int GetColorDepth()
{
    return platform::ScreenColorDepth();
}

ColorDepthCheck DefaultColorDepthCheck()
{
    ColorDepthCheck c;
    c.currentDepth = [] { return platform::ScreenColorDepth(); };
    c.changeDepth = [](int bits) { return platform::ChangeScreenColorDepth(bits); };
    return c;
}

QString CheckColorDepth(const ColorDepthCheck &check)
{
    const int depth = check.currentDepth ? check.currentDepth() : 0;
    Trace(QStringLiteral("显示颜色位数 %1").arg(depth));
    if (depth == 0 || depth == 32)
        return QString(); // a failed query changes nothing and shows nothing
    // A missing changer gives -1, so the message is still produced with that code. Any non-zero
    // result does the same; for example, a 16-bit display and a changer returning 5 yield the text
    // ending in "5".
    const int result = check.changeDepth ? check.changeDepth(32) : -1;
    if (result == 0)
        return QString();
    const QString text = QStringLiteral("由于您的显示器颜色位数被非法篡改,且尝试修正失败,游戏无法开启\r\n"
                                        "请您手动修改颜色位数为32位真彩色!\r\n"
                                        "错误原因:%1")
                             .arg(result);
    if (check.showMessage)
        check.showMessage(text);
    return text;
}

} // namespace vantor
