// vantor-demo-skin: draws the demo skin's pictures and writes the demo skin's text form.
//
//   vantor-demo-skin OUTDIR [TEMPLATE]
//
// Writes OUTDIR/demo-skin.txt (the template with every @PICTURE(name) replaced by the picture's
// data and @NEWS_URL@ by the news page itself as a data: address), the pictures as
// OUTDIR/pictures/*.png and the news page as OUTDIR/news.html. Everything is drawn here; no picture
// comes from elsewhere. The skin names nothing of the machine that made it: it shows the same on
// any other, and an operator replaces the news address with their own page.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>
#include <map>

namespace {

// Families are named, not bundled; QFont falls back to another family when one is missing, so the
// drawn text depends on the installed fonts.
const QString kSans = QStringLiteral("Noto Sans CJK SC");
const QString kSerif = QStringLiteral("Noto Serif CJK SC");

// Pixel size keeps text size independent of screen resolution, and no hinting keeps glyph outlines
// from being snapped to the pixel grid.
QFont Font(const QString &family, int pixels, bool bold = false)
{
    QFont f(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Premultiplied ARGB cleared to transparent, so anything left unpainted stays see-through in the
// PNG.
QImage NewImage(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QPainterPath Rounded(const QRectF &r, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// Leaves its pen and brush set on the caller's painter.
void Panel(QPainter &p, const QRectF &r)
{
    p.setPen(QPen(QColor(214, 170, 90, 110), 1));
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(12, 18, 36, 200));
    g.setColorAt(1, QColor(8, 10, 24, 215));
    p.setBrush(g);
    p.drawPath(Rounded(r, 8));
}

// The 900 by 520 window picture, painted back to front: shadow, sky, glows, stars, mountains,
// title, panels, strip, advisory, frame. The body is inset 12 px on each side to leave room for
// the shadow.
QImage Background()
{
    const int w = 900, h = 520;
    QImage image = NewImage(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body(12, 12, w - 24, h - 24);
    // A soft shadow around the body: the partly transparent edge that blends with the desktop.
    for (int i = 12; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 10));
        // Twelve rings of alpha 10 from the widest (i = 12, spanning x 0 to 900) inward; near the
        // body up to twelve overlap, so the shadow darkens toward the edge, and the +3 moves it
        // down.
        p.drawPath(Rounded(body.adjusted(-i, -i + 3, i, i + 3), 16 + i));
    }
    QLinearGradient sky(0, 12, 0, h - 12);
    sky.setColorAt(0.0, QColor(10, 22, 48));
    sky.setColorAt(0.45, QColor(30, 26, 70));
    sky.setColorAt(1.0, QColor(12, 8, 22));
    p.setBrush(sky);
    p.drawPath(Rounded(body, 16));
    // Everything until the frame is clipped to the rounded body, so glows, stars and ridges cannot
    // spill into the shadow.
    p.setClipPath(Rounded(body, 16));

    // Aurora and moon glow behind the title.
    QRadialGradient glow(QPointF(330, 40), 330);
    glow.setColorAt(0, QColor(120, 90, 220, 120));
    glow.setColorAt(0.5, QColor(60, 120, 200, 50));
    glow.setColorAt(1, QColor(0, 0, 0, 0));
    p.setBrush(glow);
    p.drawRect(body);
    QRadialGradient moon(QPointF(590, 96), 70);
    moon.setColorAt(0, QColor(255, 236, 190, 230));
    moon.setColorAt(0.25, QColor(255, 220, 150, 120));
    moon.setColorAt(1, QColor(255, 200, 120, 0));
    p.setBrush(moon);
    p.drawEllipse(QPointF(590, 96), 70, 70);

    // Stars.
    QRandomGenerator rng(20261213);
    // Fixed seed, so the stars fall in the same places on every run; y stays within the top 260
    // px, and about 8 in 10 stars get the small radius.
    for (int i = 0; i < 160; ++i) {
        const QPointF at(rng.bounded(w), rng.bounded(260));
        const int a = 60 + rng.bounded(180);
        p.setBrush(QColor(255, 255, 255, a));
        const qreal r = rng.bounded(10) < 8 ? 0.7 : 1.4;
        p.drawEllipse(at, r, r);
    }

    // Mountains in three layers.
    const QColor layers[] = {QColor(46, 40, 92, 200), QColor(28, 24, 58, 230), QColor(14, 12, 30, 255)};
    // Bases at y 300, 360 and 420, drawn back to front with ever more opaque colours so nearer
    // ridges cover farther ones; peaks rise 40 to 129 px above the base for layer 0 and 40 to 89
    // for layer 2.
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath ridge;
        const int base = 300 + layer * 60;
        ridge.moveTo(0, h);
        ridge.lineTo(0, base);
        int x = 0;
        QRandomGenerator ridgeRng(7 + layer);
        // Each step of 40 to 109 px puts a peak at its middle and a dip of up to 19 px at its end;
        // the last step can pass x 900, which the clip cuts off.
        while (x < w) {
            const int step = 40 + ridgeRng.bounded(70);
            const int peak = base - 40 - ridgeRng.bounded(90 - layer * 20);
            ridge.lineTo(x + step / 2, peak);
            x += step;
            ridge.lineTo(x, base - ridgeRng.bounded(20));
        }
        ridge.lineTo(w, h);
        ridge.closeSubpath();
        p.setBrush(layers[layer]);
        p.drawPath(ridge);
    }

    // Title.
    QFont title = Font(kSerif, 40, true);
    QPainterPath titlePath;
    titlePath.addText(100, 62, title, QStringLiteral("天穹纪元"));
    QLinearGradient gold(0, 24, 0, 66);
    gold.setColorAt(0, QColor(255, 242, 196));
    gold.setColorAt(0.5, QColor(240, 192, 96));
    gold.setColorAt(1, QColor(170, 110, 40));
    // Outline first with a 3 px dark pen, then the gold fill without a pen on top, which covers
    // the inner half of the stroke and leaves a thin dark edge.
    p.setPen(QPen(QColor(60, 30, 10, 200), 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(titlePath);
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    p.drawPath(titlePath);
    p.setFont(Font(kSans, 12));
    p.setPen(QColor(220, 200, 160, 220));
    p.drawText(QPointF(104, 82), QStringLiteral("VANTOR ONLINE  ·  官方登录器"));

    // Panels.
    Panel(p, QRectF(24, 92, 220, 356));
    Panel(p, QRectF(262, 92, 404, 356));
    Panel(p, QRectF(672, 92, 204, 356));
    // Status strip.
    p.setPen(QPen(QColor(214, 170, 90, 90), 1));
    p.setBrush(QColor(0, 0, 0, 200));
    p.drawPath(Rounded(QRectF(24, 452, 852, 30), 6));

    // The health advisory every game launcher here carries.
    p.setFont(Font(kSans, 11));
    p.setPen(QColor(200, 190, 170, 170));
    p.drawText(QRectF(24, 486, 852, 18), Qt::AlignCenter,
               QStringLiteral("健康游戏忠告：抵制不良游戏，拒绝盗版游戏。注意自我保护，谨防受骗上当。"
                              "适度游戏益脑，沉迷游戏伤身。合理安排时间，享受健康生活。"));

    // A thin gold frame along the body.
    p.setClipping(false);
    p.setPen(QPen(QColor(214, 170, 90, 160), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Rounded(body.adjusted(0.75, 0.75, -0.75, -0.75), 16));
    return image;
}

QImage Emblem()
{
    QImage image = NewImage(64, 64);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(28, 26), 34);
    g.setColorAt(0, QColor(255, 236, 170));
    g.setColorAt(0.6, QColor(214, 150, 60));
    g.setColorAt(1, QColor(120, 70, 20));
    p.setPen(QPen(QColor(80, 40, 10), 2));
    p.setBrush(g);
    p.drawEllipse(QRectF(4, 4, 56, 56));
    QPainterPath star;
    // Ten corners 36 degrees apart, starting at the top, alternate between radius 22 (even i) and
    // 10 (odd i): i = 0 gives (32, 10), i = 1 about (37.9, 23.9). The first corner starts the
    // path; the rest extend it.
    for (int i = 0; i < 10; ++i) {
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        const qreal r = i % 2 ? 10 : 22;
        const QPointF pt(32 + r * std::cos(angle), 32 + r * std::sin(angle));
        i ? star.lineTo(pt) : star.moveTo(pt);
    }
    star.closeSubpath();
    p.setPen(QPen(QColor(90, 40, 10), 1.5));
    p.setBrush(QColor(255, 250, 230));
    p.drawPath(star);
    return image;
}

// A label of 18 px or more is drawn bold, which among the styles used only the 24 px gold style
// reaches.
struct ButtonStyle {
    QColor top, bottom, border, text;
    int textPixels;
    qreal radius;
};

enum State { Normal, Hot, Down, Disabled };

QImage Button(QSize size, const QString &text, ButtonStyle style, State state)
{
    QImage image = NewImage(size.width(), size.height());
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QColor top = style.top, bottom = style.bottom, textColor = style.text;
    // Hot lightens both ends; Down swaps them so the darker colour is on top, which reads as
    // pressed; Disabled greys both with qGray, keeping alpha, and dims the label.
    if (state == Hot) {
        top = top.lighter(125);
        bottom = bottom.lighter(120);
    } else if (state == Down) {
        top = style.bottom.darker(110);
        bottom = style.top.darker(105);
    } else if (state == Disabled) {
        auto grey = [](QColor c) {
            const int v = qGray(c.rgb());
            return QColor(v, v, v, c.alpha());
        };
        top = grey(top).darker(130);
        bottom = grey(bottom).darker(130);
        textColor = QColor(150, 150, 150);
    }
    // Inset by 1 px so the 1.2 px border is not cut at the image edge.
    const QRectF r = QRectF(image.rect()).adjusted(1, 1, -1, -1);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(style.border, 1.2));
    p.setBrush(g);
    p.drawPath(Rounded(r, style.radius));
    // Glossy upper half.
    QRectF gloss = r.adjusted(2, 2, -2, -r.height() / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, state == Down ? 20 : 45));
    p.drawPath(Rounded(gloss, style.radius * 0.7));
    const QPointF shift = state == Down ? QPointF(0, 1) : QPointF();
    p.setFont(Font(kSans, style.textPixels, style.textPixels >= 18));
    // A translucent black copy 1 px lower serves as the text shadow; Down moves both copies one
    // more pixel down.
    p.setPen(QColor(0, 0, 0, 150));
    p.drawText(r.translated(shift + QPointF(0, 1)), Qt::AlignCenter, text);
    p.setPen(textColor);
    p.drawText(r.translated(shift), Qt::AlignCenter, text);
    return image;
}

QImage Icon(const QString &kind, bool hot)
{
    QImage image = NewImage(22, 22);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Only the close icon turns red when hot; the hot fill is the ring colour at alpha 90. A kind
    // other than the three handled gets only the ring.
    const QColor ring = kind == "close" && hot ? QColor(220, 60, 50) : QColor(214, 170, 90);
    p.setPen(QPen(ring, 1.4));
    p.setBrush(hot ? QColor(ring.red(), ring.green(), ring.blue(), 90) : QColor(0, 0, 0, 120));
    p.drawEllipse(QRectF(1.5, 1.5, 19, 19));
    p.setPen(QPen(QColor(255, 240, 210), 2, Qt::SolidLine, Qt::RoundCap));
    if (kind == "close") {
        p.drawLine(QPointF(7.5, 7.5), QPointF(14.5, 14.5));
        p.drawLine(QPointF(14.5, 7.5), QPointF(7.5, 14.5));
    } else if (kind == "minimize") {
        p.drawLine(QPointF(7, 11), QPointF(15, 11));
    } else if (kind == "resolution") {
        p.setPen(QPen(QColor(255, 240, 210), 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(6, 6.5, 10, 7));
        p.drawLine(QPointF(9, 16), QPointF(13, 16));
    }
    return image;
}

QImage DropArrow()
{
    QImage image = NewImage(17, 20);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 20);
    g.setColorAt(0, QColor(70, 60, 110));
    g.setColorAt(1, QColor(36, 30, 64));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRect(image.rect());
    QPainterPath arrow;
    // A downward triangle centred on x 8.5 in the 17 px wide strip.
    arrow.moveTo(4.5, 8);
    arrow.lineTo(12.5, 8);
    arrow.lineTo(8.5, 13);
    arrow.closeSubpath();
    p.setBrush(QColor(240, 200, 120));
    p.drawPath(arrow);
    return image;
}

// Two frames one above the other: unchecked (phone-code login) on top, checked (password login) below.
QImage ExchangeStrip()
{
    QImage image = NewImage(180, 52);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int frame = 0; frame < 2; ++frame) {
        const QRectF area(0, frame * 26, 180, 26);
        for (int half = 0; half < 2; ++half) {
            // True for the right tab in frame 0 and the left tab in frame 1; each tab is 88 px
            // wide inside its 90 px half.
            const bool selected = (half == 0) == (frame == 1);
            const QRectF tab = QRectF(area.x() + half * 90 + 1, area.y() + 1, 88, 24);
            QLinearGradient g(tab.topLeft(), tab.bottomLeft());
            g.setColorAt(0, selected ? QColor(236, 190, 96) : QColor(40, 36, 70));
            g.setColorAt(1, selected ? QColor(170, 110, 40) : QColor(22, 20, 44));
            p.setPen(QPen(QColor(214, 170, 90, 160), 1));
            p.setBrush(g);
            p.drawPath(Rounded(tab, 5));
            p.setFont(Font(kSans, 12, selected));
            p.setPen(selected ? QColor(40, 20, 0) : QColor(210, 200, 180));
            p.drawText(tab, Qt::AlignCenter, half == 0 ? QStringLiteral("密码登录") : QStringLiteral("手机登录"));
        }
    }
    return image;
}

// The same bytes are written to disk and embedded in the skin text.
QByteArray Png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Written out as news.html and, base64 encoded, put into the skin text as a data: address for
// @NEWS_URL@.
const char kNewsPage[] = R"(<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>新闻公告</title>
<style>
body{margin:0;padding:8px 14px;overflow:hidden;background:#101426;color:#e8e2d0;font:13px "Noto Sans CJK SC",sans-serif}
h1{font-size:15px;color:#f0c060;margin:2px 0 8px;border-bottom:1px solid #5a4a2a;padding-bottom:6px}
ul{list-style:none;margin:0;padding:0}
li{padding:4px 0;border-bottom:1px dashed #2c2a44;display:flex;justify-content:space-between}
li span.tag{color:#101426;background:#f0c060;border-radius:3px;padding:0 5px;margin-right:6px;font-size:12px}
li span.date{color:#8a86a8;font-size:12px}
.banner{margin-top:10px;padding:8px;background:linear-gradient(90deg,#3a2a6a,#1a2a50);border:1px solid #5a4a2a;border-radius:6px;color:#ffe6a8}
</style></head><body>
<h1>新闻公告</h1>
<ul>
<li><span><span class="tag">新服</span>「星陨」今晚 20:00 火爆开启</span><span class="date">12-13</span></li>
<li><span><span class="tag">活动</span>冬至登录送限定坐骑「雪麟」</span><span class="date">12-12</span></li>
<li><span><span class="tag">更新</span>1.7.3 版本更新说明</span><span class="date">12-10</span></li>
<li><span><span class="tag">公告</span>关于打击外挂的严正声明</span><span class="date">12-08</span></li>
<li><span><span class="tag">攻略</span>新手入门：三天满级指南</span><span class="date">12-05</span></li>
</ul>
<div class="banner">跨服天梯赛报名进行中，丰厚奖励等你来拿！</div>
</body></html>
)";

} // namespace

int main(int argc, char **argv)
{
    // Keeps any platform the caller chose and otherwise uses offscreen, so the pictures can be
    // drawn without a display; the application object has to exist before text is painted.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: vantor-demo-skin OUTDIR [TEMPLATE]\n");
        return 2;
    }
    const QDir out(args[1]);
    // Without a second argument the template path fixed at build time is used.
    const QString templatePath = args.size() > 2 ? args[2] : QStringLiteral(VANTOR_DEMO_TEMPLATE);
    if (!QDir().mkpath(out.filePath("pictures"))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.path()));
        return 1;
    }

    // The ordered map makes the files be written in name order.
    std::map<QString, QImage> pictures;
    pictures["background"] = Background();
    pictures["emblem"] = Emblem();
    pictures["exchange"] = ExchangeStrip();
    pictures["dropdown"] = DropArrow();
    for (const char *kind : {"minimize", "close", "resolution"}) {
        pictures[kind] = Icon(kind, false);
        pictures[QString(kind) + "_hot"] = Icon(kind, true);
    }
    const ButtonStyle gold{QColor(252, 214, 120), QColor(196, 122, 36), QColor(96, 52, 12), QColor(60, 24, 0), 24, 10};
    const ButtonStyle dark{
        QColor(58, 52, 104), QColor(30, 26, 60), QColor(214, 170, 90, 180), QColor(245, 225, 180), 12, 5};
    const ButtonStyle link{
        QColor(40, 36, 76, 200), QColor(20, 18, 44, 200), QColor(214, 170, 90, 150), QColor(245, 225, 180), 13, 14};
    const ButtonStyle green{
        QColor(90, 170, 110), QColor(30, 100, 60), QColor(20, 60, 30), QColor(240, 255, 240), 13, 5};
    struct ButtonPicture {
        const char *name;
        QSize size;
        const char *text;
        const ButtonStyle *style;
    };
    // Each entry becomes four pictures, name, name_hot, name_down and name_disabled (start_down,
    // for instance); eleven entries give 44.
    const ButtonPicture buttons[] = {
        {"start", {180, 56}, "开始游戏", &gold},
        {"register", {56, 26}, "注册账号", &dark},
        {"changepass", {56, 26}, "修改密码", &dark},
        {"getback", {56, 26}, "找回密码", &dark},
        {"phonereg", {180, 26}, "手机快速注册", &green},
        {"home", {84, 30}, "官方主页", &link},
        {"pay", {84, 30}, "充值中心", &link},
        {"contact", {84, 30}, "联系客服", &link},
        {"forum", {84, 30}, "玩家论坛", &link},
        {"config", {88, 28}, "游戏设置", &dark},
        {"repair", {88, 28}, "修复客户端", &dark},
    };
    for (const ButtonPicture &b : buttons) {
        const QString text = QString::fromUtf8(b.text);
        pictures[b.name] = Button(b.size, text, *b.style, Normal);
        pictures[QString(b.name) + "_hot"] = Button(b.size, text, *b.style, Hot);
        pictures[QString(b.name) + "_down"] = Button(b.size, text, *b.style, Down);
        pictures[QString(b.name) + "_disabled"] = Button(b.size, text, *b.style, Disabled);
    }
    const ButtonStyle banner{
        QColor(70, 40, 110, 210), QColor(30, 30, 70, 210), QColor(214, 170, 90, 150), QColor(255, 230, 170), 13, 6};
    // The notice strip reuses the button painter, in its normal state only.
    pictures["notice"] =
        Button({380, 28}, QStringLiteral("公告：新服「星陨」今晚 20:00 开启，首日登录即送豪礼！"), banner, Normal);

    // PNG bytes by name, read later to fill @PICTURE placeholders.
    std::map<QString, QByteArray> data;
    for (const auto &[name, image] : pictures) {
        const QByteArray png = Png(image);
        QFile file(out.filePath("pictures/" + name + ".png"));
        // A short write counts as failure, as does a failed open.
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        data[name] = png;
    }

    const QString newsPath = out.absoluteFilePath("news.html");
    QFile news(newsPath);
    if (!news.open(QIODevice::WriteOnly) || news.write(kNewsPage) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(newsPath));
        return 1;
    }
    news.close();

    QFile templ(templatePath);
    if (!templ.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(templatePath));
        return 1;
    }
    QString text = QString::fromUtf8(templ.readAll());
    // The news address goes in first; base64 text holds no '@' or '(' so it cannot form new
    // picture placeholders.
    text.replace(QStringLiteral("@NEWS_URL@"), QStringLiteral("data:text/html;charset=utf-8;base64,") +
                                                   QString::fromLatin1(QByteArray(kNewsPage).toBase64()));
    // Names are word characters only, so a placeholder with a hyphen in its name does not match
    // and stays in the text unchanged.
    static const QRegularExpression placeholder(QStringLiteral("@PICTURE\\((\\w+)\\)"));
    QString result;
    qsizetype last = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString name = match.captured(1);
        // An unknown name ends the run before demo-skin.txt is written, though the pictures and
        // news.html are already on disk.
        if (!data.count(name)) {
            std::fprintf(stderr, "unknown picture %s\n", qPrintable(name));
            return 1;
        }
        // The picture property's data: the graphic class name, then the PNG file.
        QByteArray value = QByteArray(1, char(9)) + "TPngImage" + data[name];
        // Upper-case hex split into lines of 64 digits (32 bytes), each on a new line indented six
        // spaces, all inside braces: a 100-byte value gives 200 digits, so lines of 64, 64, 64 and
        // 8.
        const QString hex = QString::fromLatin1(value.toHex().toUpper());
        QString block = QStringLiteral("{");
        const QString indent = QStringLiteral("\n      ");
        for (qsizetype i = 0; i < hex.size(); i += 64)
            block += indent + hex.mid(i, 64);
        block += QStringLiteral("}");
        // Appends the text between the previous match's end and this match's start, then the
        // block; last then moves past the placeholder.
        result += text.mid(last, match.capturedStart() - last) + block;
        last = match.capturedEnd();
    }
    // The text after the final placeholder, or all of it when there is none.
    result += text.mid(last);
    QFile skin(out.filePath("demo-skin.txt"));
    if (!skin.open(QIODevice::WriteOnly) || skin.write(result.toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(skin.fileName()));
        return 1;
    }
    std::printf("%s\n", qPrintable(skin.fileName()));
    return 0;
}
