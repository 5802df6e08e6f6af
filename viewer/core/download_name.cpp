/*
 * Turns a suggested download name into a bare file name and decides whether a file is something
 * the desktop could run. SafeDownloadName keeps only the text after the last separator and drops
 * control and format characters. It then strips dots and blanks from both ends and falls back to a
 * fixed name. IsProgramOrLauncher asks the MIME database about the file twice, once by name and
 * once by content.
 */
#include "download_name.h"

#include <QMimeDatabase>
#include <QMimeType>

namespace vorq {

QString SafeDownloadName(const QString& suggested)
{
    QString name = suggested;
    // Backslashes count as separators too, so "..\\Pulpit\\faktura.pdf" is cut to "faktura.pdf".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // With no separator lastIndexOf gives -1 and the whole name is kept; a name ending in "/"
    // leaves nothing.
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : name) {
        const QChar::Category category = c.category();
        // Control characters, and format characters: the bidirectional
        // marks, overrides and isolates among them.
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            continue;
        clean += c;
    }
    // Removing leading dots keeps a download from becoming a hidden file: ".bashrc" is offered as
    // "bashrc", and ".." empties to the fallback.
    while (!clean.isEmpty() && (clean.front() == QLatin1Char('.') || clean.front().isSpace()))
        clean.remove(0, 1);
    while (!clean.isEmpty() && (clean.back() == QLatin1Char('.') || clean.back().isSpace()))
        clean.chop(1);
    return clean.isEmpty() ? QStringLiteral("pobrany_plik") : clean;
}

bool IsProgramOrLauncher(const QString& path)
{
    static const char* const kinds[] = {
        "application/x-executable",
        "application/x-sharedlib",
        "application/x-shellscript",
        "application/x-desktop",
        "application/x-ms-dos-executable",
        "application/x-msdownload",
        "application/x-msi",
        "application/vnd.appimage",
        "application/x-java-archive",
        "application/x-ms-shortcut",
        "application/x-perl",
        "text/x-python",
        "text/x-python3",
        "application/x-ruby",
        "application/vnd.microsoft.portable-executable",
    };
    const QMimeDatabase database;
    // The name and the content are each judged: either may make it a program.
    for (const QMimeType& type : {database.mimeTypeForFile(path, QMimeDatabase::MatchExtension),
                                  database.mimeTypeForFile(path, QMimeDatabase::MatchContent)}) {
        // inherits also matches any subtype of a listed kind, so a more specific type of one of
        // these counts as well.
        for (const char* kind : kinds)
            if (type.inherits(QString::fromLatin1(kind)))
                return true;
    }
    return false;
}

} // namespace vorq
