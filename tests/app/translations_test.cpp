// Qt's own texts (standard buttons) follow the system's language, and Chinese where Qt has no
// translation for it: the launcher's own texts are Chinese.
#include "gui/translations.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace vantor;

namespace {
const QString kQtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);

// The "Yes" button's text as a message box shows it now.
QString YesText()
{
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text();
}

// The "Yes" button's text in one of Qt's translation files.
QString YesIn(const QString &file)
{
    QTranslator t;
    if (!t.load(file))
        return QStringLiteral("<%1 missing>").arg(file);
    return t.translate("QPlatformTheme", "&Yes");
}

// Installs for `locale` from `folders`, reads the button, and takes the translator out again.
QString YesFor(const QLocale &locale, const QStringList &folders, bool *installed = nullptr)
{
    QTranslator *t = InstallQtTranslations(*qApp, locale, folders);
    if (installed)
        *installed = t != nullptr;
    const QString text = YesText();
    if (t) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    return text;
}
} // namespace

TEST(QtTranslations, StandardButtonsSpeakTheSystemLanguageOrChinese)
{
    const QString english = YesText();
    ASSERT_EQ(english, QStringLiteral("&Yes"));
    const QString chinese = YesIn(kQtFolder + QStringLiteral("/qtbase_zh_CN.qm"));
    ASSERT_NE(chinese, english) << chinese.toStdString();
    const struct {
        const char *locale;
        QString expected;
    } cases[] = {
        {"zh_CN", chinese},
        {"zh_TW", YesIn(kQtFolder + QStringLiteral("/qtbase_zh_TW.qm"))},
        {"de_DE", YesIn(kQtFolder + QStringLiteral("/qtbase_de.qm"))},
        {"en_US", chinese}, // Qt's own language: no translation, the launcher's language instead
        {"C", chinese},
        {"sw_KE", chinese}, // a language Qt does not translate
    };
    for (const auto &c : cases) {
        bool installed = false;
        EXPECT_EQ(YesFor(QLocale(QLatin1String(c.locale)), {kQtFolder}, &installed), c.expected) << c.locale;
        EXPECT_TRUE(installed) << c.locale;
    }
    EXPECT_EQ(YesText(), english); // every case took its translator out again
}

TEST(QtTranslations, CopyBesideTheLauncherGoesFirstAndNoneLeavesQtsOwnTexts)
{
    // A shipped copy: here a German file that really holds the traditional Chinese texts, so
    // which folder won can be seen.
    QTemporaryDir shipped;
    ASSERT_TRUE(QFile::copy(kQtFolder + QStringLiteral("/qtbase_zh_TW.qm"), shipped.filePath(QStringLiteral("qtbase_de.qm"))));
    const QString taiwan = YesIn(kQtFolder + QStringLiteral("/qtbase_zh_TW.qm"));
    EXPECT_EQ(YesFor(QLocale(QStringLiteral("de_DE")), {shipped.path(), kQtFolder}), taiwan);
    // Not in the shipped folder: Qt's own folder still has it.
    EXPECT_EQ(YesFor(QLocale(QStringLiteral("fr_FR")), {shipped.path(), kQtFolder}),
              YesIn(kQtFolder + QStringLiteral("/qtbase_fr.qm")));

    // No translation anywhere: nothing is installed and Qt's own texts stay.
    QTemporaryDir empty;
    bool installed = true;
    EXPECT_EQ(YesFor(QLocale(QStringLiteral("zh_CN")), {empty.path()}, &installed), QStringLiteral("&Yes"));
    EXPECT_FALSE(installed);
}
