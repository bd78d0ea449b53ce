/*
 * Builds inputs and a recording controller for the skin tests. A solid-colour ARGB image is saved
 * as PNG into memory, prefixed with its graphic class name to form picture property data, then
 * written as an uppercase hex block for the text form. ParseSkin and CompileSkin turn that text
 * into an object tree or a binary stream; a failure is recorded but the test goes on with an empty
 * result. RecordingHost appends each callback's name to `calls` in the order the form invokes
 * them.
 */
#include "skinfixture.h"

#include "format/binaryformat.h"
#include "format/textformat.h"
#include "gui/controls.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <stdexcept>

namespace skintest {

QByteArray PngBytes(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray PictureData(const QByteArray &graphic, const QByteArray &className)
{
    QByteArray data;
    // One length byte, then the name: "TPngImage" gives byte 9 followed by its nine characters.
    data.append(char(className.size()));
    data.append(className);
    data.append(graphic);
    return data;
}

QString HexBlock(const QByteArray &bytes)
{
    // Two uppercase hex digits per byte: bytes 0x0A 0xFF become "{0AFF}".
    return QStringLiteral("{") + QString::fromLatin1(bytes.toHex().toUpper()) + QStringLiteral("}");
}

vantor::skin::Object ParseSkin(const QString &text)
{
    const auto parsed = vantor::skin::ParseText(text);
    // EXPECT rather than ASSERT, so the caller still gets an object (empty when there is no root)
    // and can go on.
    EXPECT_TRUE(parsed.ok()) << (parsed.error ? parsed.error->toString().toStdString() : std::string());
    return parsed.root ? *parsed.root : vantor::skin::Object{};
}

QByteArray CompileSkin(const QString &text)
{
    QString error;
    const auto compiled = vantor::skin::CompileText(text.toUtf8(), &error);
    EXPECT_TRUE(compiled.has_value()) << error.toStdString();
    return compiled.value_or(QByteArray());
}

void RecordingHost::StartGame()
{
    calls << "StartGame";
    if (startButton)
        startEnabledDuringCall = startButton->isEnabled();
    // The call is logged and the button state captured before the throw, so a test can check both.
    if (throwInStartGame)
        throw std::runtime_error("login service unreachable");
}

void RecordingHost::SetLoginPasswd()
{
    calls << "SetLoginPasswd";
    // The switch's state is recorded before the phone button is changed to follow it.
    if (controls.LoginExchange)
        loginExchangeChecks << controls.LoginExchange->Check();
    // What the controller does: the phone button is hidden while the switch is checked.
    if (controls.LoginExchange && controls.PhoneBtn)
        controls.PhoneBtn->setVisible(!controls.LoginExchange->Check());
}

} // namespace skintest
