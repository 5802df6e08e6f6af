/*
 * Table tests for the download helpers. The name cases cover path parts, invisible characters,
 * trimmed ends and the fallback. The kind cases write small files into a temporary directory and
 * check the verdict by name or by content.
 */
#include "download_name.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorq {
namespace {

TEST(DownloadNameTest, BareNameWithoutHiddenCharacters)
{
    const struct {
        QString Suggested;
        QString Offered;
    } cases[] = {
        {QStringLiteral("cennik.pdf"), QStringLiteral("cennik.pdf")},
        {QStringLiteral("../.config/autostart/cennik.desktop"), QStringLiteral("cennik.desktop")},
        {QStringLiteral("/home/jan/.bashrc"), QStringLiteral("bashrc")},
        {QStringLiteral("..\\..\\Pulpit\\faktura.pdf"), QStringLiteral("faktura.pdf")},
        {QStringLiteral("faktura\u202Efdp.sh"), QStringLiteral("fakturafdp.sh")},
        {QStringLiteral("a\u2066b\u2069c\u200Fd\u061Ce.txt"), QStringLiteral("abcde.txt")},
        {QStringLiteral("z\nnowym\twierszem\x01.txt"), QStringLiteral("znowymwierszem.txt")},
        {QStringLiteral("zażółć gęślą.odt"), QStringLiteral("zażółć gęślą.odt")},
        {QStringLiteral(" raport. "), QStringLiteral("raport")},
        {QStringLiteral(".."), QStringLiteral("pobrany_plik")},
        {QStringLiteral("katalog/"), QStringLiteral("pobrany_plik")},
        {QString(), QStringLiteral("pobrany_plik")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeDownloadName(c.Suggested), c.Offered) << c.Suggested.toStdString();
}

TEST(DownloadNameTest, ProgramsAndLaunchersByNameOrContent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // bez_nazwy has no extension, so only its "#!" content can mark it, and the elf case is an ELF
    // header start padded with zeros to 64 bytes. faktura.pdf and notatka.txt are ordinary
    // documents, and dane.bin's 64 copies of one control byte must not be taken for a program.
    const struct {
        const char* Name;
        QByteArray Content;
        bool Program;
    } cases[] = {
        {"cennik.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c x\n", true},
        {"skrypt.sh", "#!/bin/sh\necho\n", true},
        {"bez_nazwy", "#!/bin/sh\necho\n", true},
        {"program.exe", "MZ\x90\x00", true},
        {"elf",
         QByteArray("\x7f"
                    "ELF\x02\x01\x01\x00",
                    8) +
             QByteArray(56, '\0'),
         true},
        {"faktura.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", false},
        {"notatka.txt", "zwykły tekst\n", false},
        {"dane.bin", QByteArray(64, '\x07'), false},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.Name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.Content);
        file.close();
        // Executable bits, as vfat and cifs mounts give every file, change nothing.
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        // The name is streamed with any failure so the failing case can be told apart.
        EXPECT_EQ(IsProgramOrLauncher(path), c.Program) << c.Name;
    }
}

} // namespace
} // namespace vorq
