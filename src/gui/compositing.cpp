#include "gui/compositing.h"

#include "base/trace.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdlib>
#include <utility>

#ifdef VANTOR_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace vantor {

namespace {
#ifdef VANTOR_HAVE_XCB
// Some screen of the X server has a compositing manager: the owner of the selection
// "_NET_WM_CM_S<screen>" (the freedesktop.org window manager hints) exists.
bool X11Composited(xcb_connection_t *connection)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const int screens = setup ? xcb_setup_roots_length(setup) : 0;
    for (int i = 0; i < screens; ++i) {
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(i);
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()), nullptr);
        if (!atom)
            continue;
        xcb_get_selection_owner_reply_t *owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        const bool owned = owner && owner->owner != XCB_NONE;
        free(owner);
        free(atom);
        if (owned)
            return true;
    }
    return false;
}
#endif
} // namespace

bool DesktopComposited()
{
    const QByteArray forced = qgetenv("VANTOR_COMPOSITING");
    if (forced == "0" || forced == "1")
        return forced == "1";
#ifdef VANTOR_HAVE_XCB
    if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (xcb_connection_t *connection = x11->connection()) {
            const bool composited = X11Composited(connection);
            // Asked once per window: each says why it shows opaque.
            if (!composited)
                Trace(QStringLiteral("X 显示没有合成管理器: 窗口不透明显示, 按图片形状裁剪"));
            return composited;
        }
    }
#endif
    // Other systems and platforms compose (or, offscreen, keep every pixel as drawn).
    return true;
}

QRegion OpaqueRegion(const QImage &picture)
{
    if (picture.isNull())
        return QRegion();
    if (!picture.hasAlphaChannel())
        return QRegion(picture.rect());
    // Threshold at half: a soft shadow's faint pixels are left out rather than painted solid.
    return QRegion(QBitmap::fromImage(picture.createAlphaMask(Qt::ThresholdAlphaDither)));
}

} // namespace vantor
