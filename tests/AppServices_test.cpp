// The program's services: the settings store on a throwaway settings file, the help
// opener's browser rule and page path, and the look's tag-9999 exclusion and pictures.
#include "app/AppStyle.h"
#include "app/Application.h"
#include "wizard/HelpPages.h"
#include "opening/SettingsStore.h"
#include "components/Dialogs.h"
#include "db/Win1252.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStringConverter>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTimer>
#include <QTranslator>
#include <QThread>
#include <QTransform>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

using settings::Value;

namespace {

// Fixture that points the settings store at a file in a temporary folder of its own, so no test
// sees another's values or the user's. The members depend on their order: path is built from dir
// and useIt from path, and they go in reverse, so the override ends before the folder is removed.
class SettingsFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The subfolder does not exist yet when a test starts. A test that begins with a write
    // therefore also requires the store to create the folder, not just the file.
    QString path = dir.filePath(QStringLiteral("Quillon/Morvek2 SQL.ini"));
    settings::SettingsFileOverride useIt{path};

    // Puts the bytes in the file exactly as given, replacing what was there; the file is closed on
    // return, so the store can read it at once. A failed assertion here leaves only this helper,
    // not the calling test.
    void writeFile(const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // An empty result stands for a missing file, key or name, and equally for a value of a kind
    // the store does not read.
    static std::optional<Value> read(const QString& name) { return settings::readValue(settings::kMorvekKey, name); }
};

// Reading must have no side effect: looking up a value may not leave an empty file or folder
// behind.
TEST_F(SettingsFile, AbsentFileReadsNothingAndCreatesNothing) {
    EXPECT_EQ(read(QStringLiteral("Navegador")), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Names match without regard to case. The last write, under "navegador", must replace the first
// value in its place instead of adding a line, and the file keeps the spelling it was first
// written with.
TEST_F(SettingsFile, WritesAndReadsBothKinds) {
    settings::writeValue(settings::kMorvekKey, QStringLiteral("Navegador"), Value(qint32(1)));
    settings::writeValue(settings::kMorvekKey, QStringLiteral("UltimoServidor"), Value(QStringLiteral("Mi PC (C:)")));
    settings::writeValue(settings::kMorvekKey, QStringLiteral("Ruta"), Value(QStringLiteral("C:\\Dir \"x\"")));
    settings::writeValue(settings::kMorvekKey, QStringLiteral("navegador"), Value(qint32(-2)));  // same value

    EXPECT_EQ(read(QStringLiteral("Navegador")), Value(qint32(-2)));
    EXPECT_EQ(read(QStringLiteral("ULTIMOSERVIDOR")), Value(QStringLiteral("Mi PC (C:)")));
    EXPECT_EQ(read(QStringLiteral("Ruta")), Value(QStringLiteral("C:\\Dir \"x\"")));
    EXPECT_EQ(read(QStringLiteral("Otro")), std::nullopt);
    // The same name under another key is a separate value, so the lookup may not fall back to the
    // section that does exist.
    EXPECT_EQ(settings::readValue(QStringLiteral("\\Software\\Quillon\\Zubal4 SQL"), QStringLiteral("Navegador")),
              std::nullopt);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The exact bytes are the contract here. A negative number is stored as its 32-bit two's
    // complement, so -2 becomes fffffffe, and backslashes and quotes inside a text each get a
    // backslash in front.
    EXPECT_EQ(f.readAll(), QByteArray("[Software\\Quillon\\Morvek2 SQL]\n"
                                      "\"Navegador\"=dword:fffffffe\n"
                                      "\"UltimoServidor\"=\"Mi PC (C:)\"\n"
                                      "\"Ruta\"=\"C:\\\\Dir \\\"x\\\"\"\n"));
}

// What a person may type by hand has to be understood too: a section in lower case, a name without
// quotes, spaces around the equals sign, a number without its leading zeros, and a path whose
// backslashes are single instead of doubled.
TEST_F(SettingsFile, HandWrittenFileAndOtherKinds) {
    writeFile("; machine settings\n"
              "[Software\\Quillon\\Zubal4 SQL]\n\"Navegador\"=dword:00000001\n\n"
              "[software\\quillon\\morvek2 sql]\n"
              "Navegador = dword:1\n"
              "\"BDAdministradorQ7SQL\"=\"C:\\Morvek2SQL\\Administrador\\AdministracionQ7.GDB\"\n"
              "\"Binario\"=hex:01,02\n"
              "\"SinComillas\"=texto\n");
    EXPECT_EQ(read(QStringLiteral("Navegador")), Value(qint32(1)));
    EXPECT_EQ(read(QStringLiteral("BDAdministradorQ7SQL")),
              Value(QStringLiteral("C:\\Morvek2SQL\\Administrador\\AdministracionQ7.GDB")));
    // Kinds the store does not handle, binary data and text without quotes, read as if they were
    // absent; they raise no error and do not disturb the lines around them.
    EXPECT_EQ(read(QStringLiteral("Binario")), std::nullopt);
    EXPECT_EQ(read(QStringLiteral("SinComillas")), std::nullopt);

    // A write keeps the comment and the other key.
    settings::writeValue(settings::kMorvekKey, QStringLiteral("UltimoRecursoCompartido"), Value(QStringLiteral("C")));
    EXPECT_EQ(read(QStringLiteral("UltimoRecursoCompartido")), Value(QStringLiteral("C")));
    // The key is passed with a leading backslash while the section in the file has none; both name
    // the same place.
    EXPECT_EQ(settings::readValue(QStringLiteral("\\Software\\Quillon\\Zubal4 SQL"), QStringLiteral("Navegador")),
              Value(qint32(1)));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("; machine settings\n"));
}

// The ordinary file made here serves as the parent folder of the blocked path. The system refuses
// that for root as well, so the test does not depend on who runs it, as one based on permissions
// would.
TEST_F(SettingsFile, StoreThatCannotBeOpenedWritesNothingSilently) {
    writeFile("");
    const QString blocked = path + QStringLiteral("/inside.ini");  // its folder is a file
    // Overrides nest: this one replaces the fixture's until the test body ends, and it is
    // destroyed before the fixture's own.
    settings::SettingsFileOverride again(blocked);
    EXPECT_NO_THROW(settings::writeValue(settings::kMorvekKey, QStringLiteral("Navegador"), Value(qint32(0))));
    EXPECT_EQ(read(QStringLiteral("Navegador")), std::nullopt);
}

// A write changes the file's contents, not the file: another user's file keeps its
// owner, its mode and every name it is linked under.
TEST_F(SettingsFile, AWriteKeepsTheFilesOwnerModeAndLinks) {
    writeFile("[Software\\Quillon\\Morvek2 SQL]\n\"Navegador\"=dword:00000001\n");
    const QByteArray name = QFile::encodeName(path);
    const QByteArray link = QFile::encodeName(dir.filePath(QStringLiteral("enlace.ini")));
    // The second name is a hard link, so both names share one inode. A store that wrote a new file
    // and renamed it over the old one would leave this name with the old contents.
    ASSERT_EQ(::link(name.constData(), link.constData()), 0);
    ASSERT_EQ(::chmod(name.constData(), 0640), 0);
    // A file of another owner, where this run may change owners (as root).
    const bool otherOwner = geteuid() == 0 && ::chown(name.constData(), 65534, 65534) == 0;
    // Taken after the link, the mode and the owner have been set, so that the comparison below
    // covers all three.
    struct stat before {};
    ASSERT_EQ(::stat(name.constData(), &before), 0);

    settings::writeValue(settings::kMorvekKey, QStringLiteral("UltimoServidor"), Value(QStringLiteral("SERVIDOR")));

    struct stat after {};
    ASSERT_EQ(::stat(name.constData(), &after), 0);
    EXPECT_EQ(read(QStringLiteral("UltimoServidor")), Value(QStringLiteral("SERVIDOR")));
    // The same inode number shows that the file was written in place; a replacement would have a
    // new inode, with a link count of 1 instead of 2.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    // The mask drops the file type bits that st_mode also carries and leaves the permission bits
    // to compare with 0640.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    // Without root the owner could not be changed, and then only the comparison with the earlier
    // owner applies.
    if (otherOwner) {
        EXPECT_EQ(after.st_uid, 65534u);
    }
    QFile linked(QFile::decodeName(link));
    ASSERT_TRUE(linked.open(QIODevice::ReadOnly));
    EXPECT_TRUE(linked.readAll().contains("\"UltimoServidor\"=\"SERVIDOR\""));
}

// A file made read-only is left as it is, by root as well: whoever made it so meant it.
TEST_F(SettingsFile, AReadOnlyFileIsNotRewrittenEvenByRoot) {
    const QByteArray contents = "[Software\\Quillon\\Morvek2 SQL]\n\"Navegador\"=dword:00000001\n";
    writeFile(contents);
    const QByteArray name = QFile::encodeName(path);
    // Root can open a file for writing whatever its mode says, so a failed open is not enough to
    // protect it. The store has to look at the mode itself for this test to pass under root.
    ASSERT_EQ(::chmod(name.constData(), 0444), 0);
    struct stat before {};
    ASSERT_EQ(::stat(name.constData(), &before), 0);

    // The refusal is silent: the caller gets no exception, and the old value 1 is still what a
    // later read returns.
    EXPECT_NO_THROW(settings::writeValue(settings::kMorvekKey, QStringLiteral("Navegador"), Value(qint32(0))));

    struct stat after {};
    ASSERT_EQ(::stat(name.constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0444u);
    EXPECT_EQ(read(QStringLiteral("Navegador")), Value(qint32(1)));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), contents);
}

// Order of precedence for the file's name: an override set in the program wins over the
// environment variable, which counts only when the override is empty.
TEST_F(SettingsFile, EnvironmentNamesTheFileUnlessTheSetterDoes) {
    const QByteArray previous = qgetenv(settings::kFileVariable);
    qputenv(settings::kFileVariable, "/tmp/elsewhere.ini");
    EXPECT_EQ(settings::settingsFile(), path);
    {
        // An override with an empty name hides the fixture's for this block, which lets the
        // environment variable show through.
        settings::SettingsFileOverride none{QString()};
        EXPECT_EQ(settings::settingsFile(), QStringLiteral("/tmp/elsewhere.ini"));
    }
    // The environment belongs to the whole process, so the variable is put back for the tests that
    // follow.
    qputenv(settings::kFileVariable, previous);
}

// --- Help pages -------------------------------------------------------------

class HelpOpener : public SettingsFile {
protected:
    // The two lists are declared before the hooks that append to them through the captured
    // pointer, so they exist before the first call and outlive the last one.
    std::vector<help::HelpRequest> launched;
    std::vector<QString> messages;
    // Stands in for the browser: it records the request and answers true, meaning the page was
    // taken. An answer of false sends the page to the program's own window, as a later test shows.
    help::HelpLauncherOverride launcher{[this](const help::HelpRequest& r) {
        launched.push_back(r);
        return true;
    }};
    // Collects the message texts, so a test can require that a failure was reported once, or that
    // nothing was reported at all.
    zk::MessageInterceptor interceptor{[this](zk::MessageKind, const QString& text) {
        messages.push_back(text);
        return false;
    }};

    // Writes the browser choice to the fixture's settings file, where the help opener looks it up
    // again for each request.
    void store(const Value& v) { settings::writeValue(settings::kMorvekKey, help::kBrowserValue, v); }
};

TEST_F(HelpOpener, BrowserRule) {
    // With no stored choice the opener settles on IExplore and also saves 0, so merely asking for
    // help creates the value. The encoding tests below use this as their write.
    auto r = help::showHelpPage(help::kIndexPage);  // no value yet
    ASSERT_TRUE(r);
    EXPECT_EQ(r->browser, QStringLiteral("IExplore"));
    EXPECT_EQ(read(help::kBrowserValue), Value(qint32(0)));

    // Only the number 1 selects NetScape; any other number tried here, such as 2 or 7, gives
    // IExplore. A text made of digits is converted first, so "1" counts as 1.
    const std::pair<Value, const char*> table[] = {
        {Value(qint32(1)), "NetScape"},
        {Value(qint32(2)), "IExplore"},
        {Value(qint32(0)), "IExplore"},
        {Value(QStringLiteral("1")), "NetScape"},
        {Value(QStringLiteral("7")), "IExplore"},
    };
    for (const auto& [value, browser] : table) {
        store(value);
        // Preparing a request applies the rule without launching anything, which is why a single
        // launch, the one from the first call, is counted at the end.
        EXPECT_EQ(help::prepareHelpRequest(help::kIndexPage).browser, QString::fromLatin1(browser));
    }
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(launched.size(), 1u);
}

// This also checks the build: the pages must have been placed beside the test program, since the
// path is formed from the running program's folder and not from the current directory.
TEST_F(HelpOpener, PagePathIsBesideTheProgramAndThePagesAreThere) {
    for (const QString& page : {help::kIndexPage, help::kNewSeriesPage, help::kUpdatePage, help::kAccountingLinkPage}) {
        const auto r = help::showHelpPage(page);
        ASSERT_TRUE(r);
        const QString folder = QCoreApplication::applicationDirPath();
        EXPECT_EQ(r->pagePath, QDir::toNativeSeparators(folder + QStringLiteral("/Ayuda/Asistente/") + page));
        // The working directory keeps its final separator, unlike the path applicationDirPath
        // returns.
        EXPECT_EQ(r->workingDirectory, QDir::toNativeSeparators(folder + u'/'));
        EXPECT_TRUE(QFileInfo::exists(r->pagePath)) << r->pagePath.toStdString();
    }
    EXPECT_EQ(launched.size(), 4u);
}

TEST_F(HelpOpener, ErrorWhilePreparingShowsTheMessageAndLaunchesNothing) {
    store(Value(QStringLiteral("Netscape")));  // not an integer: the conversion fails
    EXPECT_EQ(help::showHelpPage(help::kIndexPage), std::nullopt);
    // A page name that would leave the help folder or open something else.
    for (const char* bad : {"../../etc/passwd.htm", "sub/page.htm", "..\\x.htm", "run.desktop", ""})
        EXPECT_EQ(help::showHelpPage(QString::fromLatin1(bad)), std::nullopt) << bad;
    EXPECT_TRUE(launched.empty());
    // One message for the stored choice that cannot be converted plus one for each of the five
    // page names makes six, so no failure goes unreported and none is reported twice.
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_EQ(messages.front(), QStringLiteral("Error, No es posible visualizar el fichero de Ayuda ..."));
}

// --- The settings file's encodings --------------------------------------------

enum class FileEncoding { Windows1252, Utf8, Utf8WithMark, Utf16LEWithMark };

// Turns a UTF-8 literal into the bytes a file in the given encoding would hold. Cases can then be
// written once as readable text and compared as bytes.
QByteArray encoded(FileEncoding encoding, const char* utf8) {
    const QString text = QString::fromUtf8(utf8);
    switch (encoding) {
    case FileEncoding::Windows1252: return db::toWin1252(text);
    case FileEncoding::Utf8: return text.toUtf8();
    case FileEncoding::Utf8WithMark: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case FileEncoding::Utf16LEWithMark: {
        // The encoder writes no byte order mark unless asked to, so the mark is put in front by
        // hand.
        QStringEncoder encoder(QStringConverter::Utf16LE);
        return QByteArray("\xFF\xFE") + QByteArray(encoder.encode(text));
    }
    }
    return {};
}

// A file that cannot be opened gives a marker text rather than nothing, so it cannot be mistaken
// for an empty file in a comparison.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The help button writes "Navegador" when it is absent: the file keeps its encoding,
// its line ends and every other byte.
TEST_F(HelpOpener, AWriteKeepsTheFilesEncodingLineEndsAndEveryOtherByte) {
    // The two contents are UTF-8 text that passes through encoded() with the case's encoding, both
    // to create the file and to state what it must hold afterwards.
    struct Case {
        const char* name;
        FileEncoding encoding;
        const char* before;
        const char* after;
        const char* server;  ///< what "UltimoServidor" reads before the write, when present
    };
    // Together the cases fix where a new value goes: after the last value of its section and
    // before the blank line that ends it. A last line without a line end gets one in between, and
    // the file still ends without one. When the section is missing, a blank line and the section
    // are appended. The export's full root name and its upper-case SOFTWARE still match the key.
    const Case cases[] = {
        {"Windows-1252, CRLF", FileEncoding::Windows1252,
         "[Software\\Quillon\\Morvek2 SQL]\r\n\"UltimoServidor\"=\"C:\\\\Compañía €\"\r\n",
         "[Software\\Quillon\\Morvek2 SQL]\r\n\"UltimoServidor\"=\"C:\\\\Compañía €\"\r\n"
         "\"Navegador\"=dword:00000000\r\n",
         "C:\\Compañía €"},
        {"UTF-8, LF", FileEncoding::Utf8,
         "; equipo\n[Software\\Quillon\\Morvek2 SQL]\n\"UltimoServidor\"=\"C:\\\\Compañía €\"\n\n[Otra]\n\"X\"=\"y\"\n",
         "; equipo\n[Software\\Quillon\\Morvek2 SQL]\n\"UltimoServidor\"=\"C:\\\\Compañía €\"\n"
         "\"Navegador\"=dword:00000000\n\n[Otra]\n\"X\"=\"y\"\n",
         "C:\\Compañía €"},
        {"UTF-8 with its mark, CRLF", FileEncoding::Utf8WithMark,
         "[Software\\Quillon\\Morvek2 SQL]\r\n\"UltimoServidor\"=\"Compañía\"\r\n",
         "[Software\\Quillon\\Morvek2 SQL]\r\n\"UltimoServidor\"=\"Compañía\"\r\n\"Navegador\"=dword:00000000\r\n",
         "Compañía"},
        {"UTF-16 LE with its mark, CRLF: a regedit export", FileEncoding::Utf16LEWithMark,
         "Windows Registry Editor Version 5.00\r\n\r\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillon\\Morvek2 SQL]\r\n\"UltimoServidor\"=\"C:\\\\Compañía €\"\r\n\r\n",
         "Windows Registry Editor Version 5.00\r\n\r\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillon\\Morvek2 SQL]\r\n\"UltimoServidor\"=\"C:\\\\Compañía €\"\r\n"
         "\"Navegador\"=dword:00000000\r\n\r\n",
         "C:\\Compañía €"},
        {"Windows-1252, LF, no line end at the end", FileEncoding::Windows1252,
         "[Software\\Quillon\\Morvek2 SQL]\n\"UltimoServidor\"=\"Compañía\"",
         "[Software\\Quillon\\Morvek2 SQL]\n\"UltimoServidor\"=\"Compañía\"\n\"Navegador\"=dword:00000000",
         "Compañía"},
        {"Windows-1252, CRLF, only another key", FileEncoding::Windows1252,
         "; Configuración\r\n[Software\\Quillon\\Zubal4 SQL]\r\n\"Navegador\"=dword:00000001\r\n",
         "; Configuración\r\n[Software\\Quillon\\Zubal4 SQL]\r\n\"Navegador\"=dword:00000001\r\n\r\n"
         "[Software\\Quillon\\Morvek2 SQL]\r\n\"Navegador\"=dword:00000000\r\n",
         nullptr},
    };
    for (const Case& c : cases) {
        // The file is replaced for each case, which removes the value the previous round saved;
        // the opener only writes when it finds none.
        writeFile(encoded(c.encoding, c.before));
        if (c.server) {
            // Reading first proves that the encoding was recognised. The euro sign, for example,
            // is the single byte 80 in Windows-1252 and the three bytes E2 82 AC in UTF-8, so a
            // wrong choice gives a different text.
            EXPECT_EQ(read(QStringLiteral("UltimoServidor")), Value(QString::fromUtf8(c.server))) << c.name;
        }
        const auto request = help::showHelpPage(help::kIndexPage);
        ASSERT_TRUE(request) << c.name;
        EXPECT_EQ(request->browser, QStringLiteral("IExplore"));
        // Compared as bytes and not as text: a change of encoding, of line ends or of the mark
        // would pass unnoticed once decoded.
        EXPECT_EQ(fileBytes(path), encoded(c.encoding, c.after)) << c.name;
        EXPECT_EQ(read(help::kBrowserValue), Value(qint32(0))) << c.name;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(HelpOpener, AFileThatIsNotCleanTextIsNeverRewritten) {
    // All 256 byte values, zero included, as a sample of contents that are text in none of the
    // accepted encodings.
    QByteArray everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte.append(char(b));
    QStringEncoder utf16(QStringConverter::Utf16LE);
    // The value is left open after its first quote, so that each case can append its own bytes and
    // the closing quote.
    const QByteArray section = "[Software\\Quillon\\Morvek2 SQL]\r\n\"UltimoServidor\"=\"";
    struct Case { const char* name; QByteArray bytes; };
    // Each case breaks one decoding rule. The lone byte 41 leaves half a UTF-16 unit, 81 has no
    // character in Windows-1252, and F1 followed by ED is no valid UTF-8 although the mark
    // announces it. The literals are split before the final a because it would otherwise be read
    // as another hexadecimal digit.
    const Case cases[] = {
        {"binary", section + everyByte + "\"\r\n"},
        {"UTF-16 LE cut inside a character",
         QByteArray("\xFF\xFE") + QByteArray(utf16.encode(QString::fromLatin1(section + "A\"\r\n"))) + "\x41"},
        {"a byte Windows-1252 leaves unassigned", section + "C:\\\\Compa\x81\xF1\xED" "a\"\r\n"},
        {"UTF-8 mark, then Windows-1252 bytes", "\xEF\xBB\xBF" + section + "Compa\xF1\xED" "a\"\r\n"},
        {"UTF-16 LE without its mark", QByteArray(utf16.encode(QString::fromLatin1(section + "A\"\r\n")))},
    };
    for (const Case& c : cases) {
        writeFile(c.bytes);
        // A file that cannot be decoded as a whole yields no values, not even from the section
        // name and value name that are plain ASCII.
        EXPECT_EQ(read(QStringLiteral("UltimoServidor")), std::nullopt) << c.name;
        const auto request = help::showHelpPage(help::kIndexPage);  // the value is not saved, silently
        ASSERT_TRUE(request) << c.name;
        EXPECT_EQ(request->browser, QStringLiteral("IExplore")) << c.name;
        // Rewriting would mean encoding text that was never decoded faithfully, so the store gives
        // up the new value and leaves the bytes as they were.
        EXPECT_EQ(fileBytes(path), c.bytes) << c.name;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(SettingsFile, AValueTheFilesEncodingCannotHoldIsNotWritten) {
    // In these bytes the accented letter is a lone ED followed by a plain a, which is not valid
    // UTF-8, so the file can only be taken as Windows-1252.
    const QByteArray before = db::toWin1252(QString::fromUtf8("[Software\\Quillon\\Morvek2 SQL]\r\n\"UltimoServidor\"=\"Compañía\"\r\n"));
    writeFile(before);
    // These characters have no code in Windows-1252. The write is dropped entirely, and the old
    // value stays, instead of being stored with substitutes.
    settings::writeValue(settings::kMorvekKey, QStringLiteral("UltimoServidor"), Value(QString::fromUtf8("服务器")));
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(read(QStringLiteral("UltimoServidor")), Value(QString::fromUtf8("Compañía")));
    // The same value goes into a UTF-8 file.
    writeFile(QByteArray("[Software\\Quillon\\Morvek2 SQL]\n"));
    // The file now holds only ASCII, which is valid UTF-8 as it stands, so the new value can be
    // added without converting what is already there.
    settings::writeValue(settings::kMorvekKey, QStringLiteral("UltimoServidor"), Value(QString::fromUtf8("服务器")));
    EXPECT_EQ(read(QStringLiteral("UltimoServidor")), Value(QString::fromUtf8("服务器")));
}

/// The program's own help window, when it is shown.
QTextBrowser* ownHelpWindow() {
    // Finds the window by its object name among the top-level windows and returns the text view
    // inside it. A hidden window does not count, so a null result means no help is on screen.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("VentanaAyuda") && w->isVisible())
            return w->findChild<QTextBrowser*>(QStringLiteral("TextoAyuda"));
    return nullptr;
}

// Leaves no help window behind for the next test, and does nothing when there is none. The events
// are processed so that the closing has taken effect on return.
void closeOwnHelpWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("VentanaAyuda"))
            w->close();
    QApplication::processEvents();
}

TEST_F(HelpOpener, APageNoBrowserTakesIsShownInTheProgramsOwnWindow) {
    // Set on top of the fixture's launcher for this test: it still records the request but
    // declines it, which is what triggers the fallback window.
    help::HelpLauncherOverride refusing{[this](const help::HelpRequest& r) {
        launched.push_back(r);
        return false;
    }};
    const auto r = help::showHelpPage(help::kUpdatePage);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->maximised);
    EXPECT_EQ(launched.size(), 1u);
    EXPECT_TRUE(messages.empty());
    QTextBrowser* page = ownHelpWindow();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->window()->windowState() & Qt::WindowMaximized);
    // The request carries the path with the platform's separators, while a file URL needs forward
    // slashes, hence the conversion before comparing.
    EXPECT_EQ(page->source(), QUrl::fromLocalFile(QDir::fromNativeSeparators(r->pagePath)));
    EXPECT_FALSE(page->toPlainText().isEmpty());
    // The next page goes to the same window.
    help::showHelpPage(help::kIndexPage);
    // The same view must come back with a new source; opening another window for each page would
    // pile them up.
    EXPECT_EQ(ownHelpWindow(), page);
    EXPECT_TRUE(page->source().toString().endsWith(help::kIndexPage));
    closeOwnHelpWindow();
}

TEST_F(HelpOpener, EscInTheOwnHelpWindowClosesOnlyTheHelpWindow) {
    help::HelpLauncherOverride refusing{[](const help::HelpRequest&) { return false; }};
    // A step of the wizard, shown modally as the wizard shows its dialogs; its help button
    // opens the program's own help window.
    QDialog step;
    step.setObjectName(QStringLiteral("Paso"));
    bool helpClosed = false, stepStillOpen = false;
    // exec() blocks below, so the work is queued first and runs once the dialog's own event loop
    // has started. Tying the timer to the dialog drops the call if the dialog goes away.
    QTimer::singleShot(0, &step, [&] {
        help::showHelpPage(help::kIndexPage);
        QTextBrowser* page = ownHelpWindow();
        if (page) {
            // The help window deletes itself when it closes: held through a guarded pointer.
            const QPointer<QWidget> window = page->window();
            // The keys go where the platform's focus is, as a person's would: the help
            // window once it is active (a window the dialog blocks never becomes so).
            for (int i = 0; i < 100 && QGuiApplication::focusWindow() != window->windowHandle(); ++i)
                QTest::qWait(20);
            // The key goes to whichever window has the focus, not straight to the help window. If
            // the modal dialog had kept the focus, Esc would reach it and reject the step, and the
            // checks below would fail. The wait before this lasts about two seconds at most, 100
            // rounds of 20 ms.
            if (QWindow* focus = QGuiApplication::focusWindow())
                QTest::keyClick(focus, Qt::Key_Escape);
            QApplication::processEvents();
            // Closing may already have deleted the window, in which case the guarded pointer is
            // null; a window that is merely hidden counts as closed too.
            helpClosed = !window || !window->isVisible();
            stepStillOpen = step.isVisible();
        }
        // Accepts the step only if it is still open, so a step that Esc had closed keeps its
        // rejected result for exec() to return.
        if (step.isVisible())
            step.done(QDialog::Accepted);
    });
    QTimer::singleShot(20000, &step, [&] { step.done(QDialog::Rejected); });  // never left hanging
    EXPECT_EQ(step.exec(), QDialog::Accepted);  // Esc did not reject the step
    EXPECT_TRUE(helpClosed);
    EXPECT_TRUE(stepStillOpen);
    closeOwnHelpWindow();
}

/// WCAG's contrast ratio of two colours, 1 to 21.
double contrast(const QColor& a, const QColor& b) {
    // Relative luminance: each channel is converted from its sRGB value to linear light, then
    // weighted. The weights add up to 1, so black gives 0 and white 1.
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Black and
    // white give 1.05 / 0.05 = 21, and two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(HelpPagesText, EveryLineReadsOnItsBackgroundInTheProgramsOwnWindow) {
    // As the program's help window lays the pages out: each text's colour against the
    // background it is drawn on (its paragraph's, else the page's).
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/Ayuda/Asistente"));
    const QStringList pages = folder.entryList({QStringLiteral("*.htm")});
    // Without this check a missing folder would give an empty list and the loop would pass without
    // testing anything. The number has to change when a page is added or removed.
    ASSERT_EQ(pages.size(), 4);
    for (const QString& name : pages) {
        SCOPED_TRACE(name.toStdString());
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QTextBrowser browser;
        browser.setHtml(QString::fromUtf8(f.readAll()));
        QTextDocument* doc = browser.document();
        const QBrush pageBrush = doc->rootFrame()->frameFormat().background();
        // A page that sets no background of its own is measured against white.
        const QColor page = pageBrush.style() == Qt::NoBrush ? QColor(Qt::white) : pageBrush.color();
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            const QBrush blockBrush = block.blockFormat().background();
            const QColor background = blockBrush.style() == Qt::NoBrush ? page : blockBrush.color();
            // A fragment is a run of text with one format, so a single coloured word inside a
            // paragraph is checked separately.
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                // Text without a colour of its own is drawn in the palette's text colour, so the
                // result also depends on the palette the tests run under.
                const QColor text = format.foreground().style() == Qt::NoBrush ? browser.palette().text().color()
                                                                               : format.foreground().color();
                // 4.5 is WCAG's level AA minimum for text of normal size. The grey 777777 on white
                // reaches about 4.48 and would just fail.
                EXPECT_GE(contrast(text, background), 4.5) << it.fragment().text().toStdString();
            }
        }
    }
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
TEST_F(HelpOpener, TheSystemBrowserIsStartedInTheProgramsFolder) {
    // A stand-in for xdg-open, first on the path, that writes down where it runs and what it got.
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("record.txt"));
    {
        // The inner block closes the script before it is started; Linux refuses to execute a file
        // that is still open for writing.
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script writes to a temporary name and renames it as its last step, so once the
        // record exists it is complete and the test cannot read half of it.
        script.write(QStringLiteral("#!/bin/sh\npwd -P > '%1.tmp'\nprintf '%s\\n' \"$@\" >> '%1.tmp'\nmv '%1.tmp' '%1'\n")
                         .arg(record)
                         .toUtf8());
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    const help::HelpRequest request = help::prepareHelpRequest(help::kIndexPage);
    const bool started = help::openInSystemBrowser(request);
    // Restored before the assertion, which would otherwise leave the test with the changed path
    // still in force for the whole process.
    qputenv("PATH", path);
    ASSERT_TRUE(started);
    // The program runs on its own after the call returns, so its record is awaited for up to ten
    // seconds, 200 rounds of 50 ms.
    for (int i = 0; i < 200 && !QFileInfo::exists(record); ++i)
        QThread::msleep(50);
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the stand-in did not run";
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    const QString folder = QCoreApplication::applicationDirPath();
    // Exactly two lines: the working directory and one argument. pwd -P resolves symbolic links,
    // so the folder is compared in its canonical form, and the page must arrive as a fully encoded
    // file URL.
    EXPECT_EQ(lines, (QStringList{QFileInfo(folder).canonicalFilePath(),
                                  QUrl::fromLocalFile(folder + QStringLiteral("/Ayuda/Asistente/") + help::kIndexPage)
                                      .toString(QUrl::FullyEncoded)}));
    // The fallback window would only appear from the event loop after the launcher has ended, so
    // the loop runs for a moment before its absence is checked.
    QTest::qWait(200);
    EXPECT_FALSE(ownHelpWindow());  // the browser took it
}

TEST_F(HelpOpener, AnXdgOpenThatFindsNoBrowserHandsThePageToTheOwnWindow) {
    // xdg-open on a desktop without a browser: it says so on its standard error and ends
    // with status 3.
    QTemporaryDir bin;
    {
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho 'xdg-open: no method available for opening' >&2\nexit 3\n");
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    const help::HelpRequest request = help::prepareHelpRequest(help::kNewSeriesPage);
    // The call succeeds because the program could be started. That it found no browser is only
    // known from its exit status, after this call has returned.
    EXPECT_TRUE(help::openInSystemBrowser(request));
    qputenv("PATH", path);
    // Waits up to ten seconds while running the event loop, which is needed for the program's end
    // to be noticed and the window to be opened.
    QTRY_VERIFY_WITH_TIMEOUT(ownHelpWindow() != nullptr, 10000);
    EXPECT_TRUE(ownHelpWindow()->source().toString().endsWith(help::kNewSeriesPage));
    closeOwnHelpWindow();
}
#endif

// --- The look ---------------------------------------------------------------

QImage render(QWidget& w) {
    // Drawn off screen at the widget's own size and in one fixed format, so that two pictures can
    // be compared pixel by pixel.
    QImage image(w.size(), QImage::Format_ARGB32);
    w.render(&image);
    return image;
}

// The tag works down the tree: a child without properties follows its tagged parent. A widget that
// sets "Skinned" to true ends that for itself and for its own children. Without a tag anywhere
// above, or for a null widget, the answer is false.
TEST(AppLook, TaggedWidgetsAndTheirChildrenAreLeftAlone) {
    QWidget band;
    band.setProperty("Tag", kUnskinnedTag);
    QWidget child(&band), optedIn(&band);
    QWidget grandChild(&optedIn);
    optedIn.setProperty("Skinned", true);
    QWidget plain;
    QWidget textTag;
    // The tag counts as text as well as in the form of the constant.
    textTag.setProperty("Tag", QStringLiteral("9999"));
    EXPECT_TRUE(isUnskinned(&band));
    EXPECT_TRUE(isUnskinned(&child));
    EXPECT_FALSE(isUnskinned(&optedIn));
    EXPECT_FALSE(isUnskinned(&grandChild));
    EXPECT_FALSE(isUnskinned(&plain));
    EXPECT_TRUE(isUnskinned(&textTag));
    EXPECT_FALSE(isUnskinned(nullptr));
}

TEST(AppLook, StyleDrawsButtonsButNotTaggedOnes) {
    auto& app = *qApp;
    // Style, palette and font belong to the whole application and are put back at the end. The
    // style is kept by name because the application deletes its old style object when another is
    // set, so a pointer would dangle.
    const QString previousStyle = QApplication::style()->name();
    const QPalette previousPalette = QApplication::palette();
    const QFont previousFont = QApplication::font();

    applyApplicationStyle(app);
    EXPECT_EQ(QFontInfo(QApplication::font()).pixelSize(), 11);
    // Where Verdana is not installed, asking for it must resolve to DejaVu Sans, so such a machine
    // needs that font for the test to pass.
    if (!QFontDatabase::hasFamily(QStringLiteral("Verdana"))) {
        EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Verdana"))).family(), QStringLiteral("DejaVu Sans"));
    }

    // The same button drawn by plain Fusion, by the look, and by the look with the tag.
    auto button = [](QStyle* own, bool tagged) {
        auto b = std::make_unique<QPushButton>(QStringLiteral("Siguiente  >"));
        b->resize(90, 25);
        // A widget does not take ownership of a style set on it, so the caller has to keep the
        // style alive while the button is drawn. A null style leaves the button with the
        // application's.
        if (own)
            b->setStyle(own);
        if (tagged)
            b->setProperty("Tag", kUnskinnedTag);
        return render(*b);
    };
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    // The reference picture carries its own Fusion style, so the application's look does not
    // affect it. The untagged button must differ from it and the tagged one must match it in every
    // pixel, which shows that the tag switches the look off completely.
    const QImage plain = button(fusion.get(), false);
    EXPECT_NE(button(nullptr, false), plain);
    EXPECT_EQ(button(nullptr, true), plain);

    QApplication::setStyle(previousStyle);
    QApplication::setPalette(previousPalette);
    QApplication::setFont(previousFont);
}

TEST(AppLook, ReportPreviewFillsTheScreen) {
    QWidget preview, other;
    preview.setObjectName(QStringLiteral("TQRStandardPreview"));
    preview.setGeometry(200, 200, 100, 80);
    other.setObjectName(QStringLiteral("tqrstandardpreview"));  // case counts
    EXPECT_TRUE(placeReportPreview(&preview));
    // The whole screen is meant, including any part reserved for panels, and not just the area
    // available to windows.
    EXPECT_EQ(preview.geometry(), preview.screen()->geometry());
    EXPECT_FALSE(placeReportPreview(&other));
}

TEST(AppLook, AReportPreviewShownUnderTheLookFillsTheScreen) {
    auto& app = *qApp;
    const QString previousStyle = QApplication::style()->name();
    const QPalette previousPalette = QApplication::palette();
    const QFont previousFont = QApplication::font();
    applyApplicationStyle(app);
    {
        // Nobody places the windows: showing them under the look is all that happens.
        QWidget preview, other;
        preview.setObjectName(QStringLiteral("TQRStandardPreview"));
        preview.setGeometry(200, 200, 100, 80);
        other.setObjectName(QStringLiteral("tqrstandardpreview"));  // case counts
        other.setGeometry(200, 200, 100, 80);
        // No call places the window here, so the move has to come from the applied look reacting
        // to the window being shown.
        preview.show();
        other.show();
        // The outer frame is what must match the screen, so no border or title bar may reach
        // beyond its edges. The other window keeps the rectangle it was given.
        EXPECT_EQ(preview.frameGeometry(), preview.screen()->geometry());
        EXPECT_EQ(other.geometry(), QRect(200, 200, 100, 80));
    }
    // Both windows went out of scope in the block above, so they are gone before the look that
    // served them is replaced.
    QApplication::setStyle(previousStyle);
    QApplication::setPalette(previousPalette);
    QApplication::setFont(previousFont);
}

TEST(AppLook, Pictures) {
    // The pictures are compiled-in resources that have to be registered before the first one is
    // loaded; otherwise each would load empty with size 0 by 0.
    registerApplicationPictures();
    // The band is stored lying on its side, 420 wide and 153 high, and is upright only after the
    // rotation.
    EXPECT_EQ(QPixmap(kSideBandResource).transformed(QTransform().rotate(270)).size(), QSize(153, 420));
    EXPECT_EQ(QPixmap(kHeaderResource).size(), QSize(85, 61));
    const QImage glyph(kHelpGlyphResource);
    EXPECT_EQ(glyph.size(), QSize(48, 24));
    // Rows count from 0, so in a picture 24 high this is the bottom left corner. The pixel at 12,
    // 12 must belong to the drawing itself.
    EXPECT_EQ(QColor(glyph.pixel(0, 23)), QColor(255, 0, 255));  // the transparent colour
    EXPECT_NE(QColor(glyph.pixel(12, 12)), QColor(255, 0, 255));
}

// --- Qt's own texts ------------------------------------------------------------

TEST(QtTexts, StandardButtonsReadInSpanish) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFileInfo::exists(folder + QStringLiteral("/qtbase_es.qm")))
        GTEST_SKIP() << "qtbase_es.qm is not in " << folder.toStdString()
                     << ": Qt's Spanish texts are not installed (Debian package qt6-translations-l10n)";
    // Installed before any box is created, because standard buttons take their captions when they
    // are made.
    QTranslator* spanish = installSpanishQtTexts(*QCoreApplication::instance());
    ASSERT_TRUE(spanish);
    // Removes the ampersand that marks the shortcut letter, which can differ between translations.
    // A missing button gives a readable text, so the comparison fails instead of crashing on a
    // null pointer.
    auto caption = [](QAbstractButton* b) { return b ? b->text().remove(u'&') : QStringLiteral("(no button)"); };
    QMessageBox question(QMessageBox::Question, QStringLiteral("Asistente"), QStringLiteral("¿Seguro?"),
                         QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(caption(question.button(QMessageBox::Yes)), QStringLiteral("Sí"));
    EXPECT_EQ(caption(question.button(QMessageBox::No)), QStringLiteral("No"));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    EXPECT_EQ(caption(buttons.button(QDialogButtonBox::Ok)), QStringLiteral("Aceptar"));
    EXPECT_EQ(caption(buttons.button(QDialogButtonBox::Save)), QStringLiteral("Guardar"));
    EXPECT_EQ(caption(buttons.button(QDialogButtonBox::Cancel)), QStringLiteral("Cancelar"));
    // The translator is deleted here by the test, and taken out first so that later tests see Qt's
    // texts without it.
    QCoreApplication::removeTranslator(spanish);
    delete spanish;
}

} // namespace
