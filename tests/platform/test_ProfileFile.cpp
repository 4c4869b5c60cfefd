/*
 * Tests the INI-style profile reader GetPrivateProfileString and writer WritePrivateProfileString
 * against exact file bytes. A fixture gives each test a temporary folder, plus helpers that write
 * and read the raw bytes of a file there. Two tables of cases drive parameterised tests: each case
 * writes its starting bytes if it has any, then calls the function. Read cases compare the answer;
 * write cases compare the resulting bytes and then read the value back. The remaining tests cover
 * the length cut on values, kept permissions, refused special or oversized files, and the wording
 * of the errors.
 */
#include "platform/core/Errors.h"
#include "platform/core/ProfileFile.h"

#include "TempFolder.h"
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>

#include <sys/stat.h>

using platform::GetPrivateProfileString;
using platform::WritePrivateProfileString;

namespace {

// Every helper defaults to the name config.ini, so path() with no argument names the file that
// writeBytes wrote.
class ProfileFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const QString& name = QStringLiteral("config.ini")) const { return dir.filePath(name); }

    // A failed ASSERT here returns only from this helper, not from the test that called it, so the
    // test carries on and fails later on its own checks.
    void writeBytes(const QByteArray& bytes, const QString& name = QStringLiteral("config.ini")) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // A file that cannot be opened reads as an empty array, so a write that never created the file
    // compares as empty bytes.
    QByteArray readBytes(const QString& name = QStringLiteral("config.ini")) const {
        QFile file(path(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }

    TempFolder dir;
};

// Bytes of a literal that may hold NULs.
template <size_t N> QByteArray bytes(const char (&literal)[N]) {
    // N - 1 drops the literal's terminating NUL while keeping any NULs inside it; for example,
    // bytes("a\0b") is three bytes, where a plain const char* would stop at the first NUL.
    return QByteArray(literal, N - 1);
}

// Encodes UTF-8 source text as Windows-1252 bytes, so that characters such as "ã" take one byte
// each in the file.
QByteArray latin1252(const char* utf8) {
    QStringEncoder encoder("Windows-1252");
    return encoder(QString::fromUtf8(utf8));
}

// Prefixes the bytes FF FE, the little-endian UTF-16 byte order mark, so the reader can tell the
// encoding from the start of the file.
QByteArray utf16le(const char* utf8) {
    QStringEncoder encoder(QStringConverter::Utf16LE);
    return QByteArray("\xFF\xFE", 2) + QByteArray(encoder(QString::fromUtf8(utf8)));
}

// One read case: the starting file (or none), the names asked for, the default given and the
// expected answer.
struct ReadCase {
    const char* name;
    std::optional<QByteArray> file; // nullopt: no file at all
    const char* section;
    const char* key;
    const char* defaultValue;
    const char* expected; // UTF-8
};

// One file holds most read cases: CRLF lines, blanks around keys and values, quoted values, an
// empty value, a commented key, a line without '=', duplicate keys, a second [CONEXAO] section,
// and a last section with LF endings and no final line ending.
const QByteArray kConexao = "; settings of this workstation\r\n"
                            "[CONEXAO]\r\n"
                            "tipo=local\r\n"
                            "  HostName  =   servidor01   \r\n"
                            "CAMINHO=C:\\dados\\BANCO.FDB\r\n"
                            "URL=a=b=c\r\n"
                            "QUOTED=\"  spaced  \"\r\n"
                            "HALFQUOTED=\"open\r\n"
                            "MIXEDQUOTES='x\"\r\n"
                            "EMPTY=\r\n"
                            ";SENHA=commented\r\n"
                            "this line means nothing\r\n"
                            "DUP=first\r\n"
                            "DUP=second\r\n"
                            "\r\n"
                            "  [ Empresa ]  ; trailing text after the bracket\r\n"
                            "CNPJ=12345678000199\r\n"
                            "[CONEXAO]\r\n"
                            "ONLYINSECOND=x\r\n"
                            "[LAST]\n"
                            "NONEWLINE=end";

// "default loses trailing blanks" shows that the default is trimmed only at its end: "  def  "
// comes back as "  def".
const ReadCase kReadCases[] = {
    {"missing file gives default", std::nullopt, "CONEXAO", "TIPO", "def", "def"},
    {"missing file with empty default", std::nullopt, "CONEXAO", "TIPO", "", ""},
    {"missing section gives default", kConexao, "OUTRA", "TIPO", "def", "def"},
    {"missing key gives default", kConexao, "CONEXAO", "NOPE", "def", "def"},
    {"default loses trailing blanks", kConexao, "CONEXAO", "NOPE", "  def  ", "  def"},
    {"lower-case key found by upper-case name", kConexao, "CONEXAO", "TIPO", "", "local"},
    {"lower-case section name", kConexao, "conexao", "Tipo", "", "local"},
    {"blanks around key and value ignored", kConexao, "CONEXAO", "HOSTNAME", "", "servidor01"},
    {"blanks around the asked names ignored", kConexao, " CONEXAO ", " HOSTNAME ", "", "servidor01"},
    {"backslashes kept", kConexao, "CONEXAO", "CAMINHO", "", "C:\\dados\\BANCO.FDB"},
    {"value keeps later equals signs", kConexao, "CONEXAO", "URL", "", "a=b=c"},
    {"matching quotes removed, inner blanks kept", kConexao, "CONEXAO", "QUOTED", "", "  spaced  "},
    {"lone quote kept", kConexao, "CONEXAO", "HALFQUOTED", "", "\"open"},
    {"different quotes kept", kConexao, "CONEXAO", "MIXEDQUOTES", "", "'x\""},
    {"empty value is not the default", kConexao, "CONEXAO", "EMPTY", "def", ""},
    {"commented key is not read", kConexao, "CONEXAO", "SENHA", "def", "def"},
    {"first of duplicate keys", kConexao, "CONEXAO", "DUP", "", "first"},
    {"section name with blanks and trailing text", kConexao, "EMPRESA", "CNPJ", "", "12345678000199"},
    {"only the first of duplicate sections is read", kConexao, "CONEXAO", "ONLYINSECOND", "def", "def"},
    {"key of the next section not seen", kConexao, "CONEXAO", "CNPJ", "def", "def"},
    {"last line without line ending", kConexao, "LAST", "NONEWLINE", "", "end"},
    {"key before any section is not in a section", QByteArray("TIPO=x\n[CONEXAO]\nOTHER=y\n"), "CONEXAO", "TIPO", "def",
     "def"},
    {"section header without closing bracket is no section", QByteArray("[CONEXAO]\n[BROKEN\nTIPO=inside\n"), "CONEXAO",
     "TIPO", "", "inside"},
    {"Windows-1252 text", latin1252("[EMPRESA]\nRAZAO=Pão & Açúcar São João €\n"), "EMPRESA", "RAZAO", "",
     "Pão & Açúcar São João €"},
    {"UTF-8 text", QByteArray("[EMPRESA]\nRAZAO=Pão & Açúcar\n"), "EMPRESA", "RAZAO", "", "Pão & Açúcar"},
    {"UTF-8 with BOM", QByteArray("\xEF\xBB\xBF[EMPRESA]\nRAZAO=Ação\n"), "EMPRESA", "RAZAO", "", "Ação"},
    {"UTF-16 with BOM", utf16le("[EMPRESA]\r\nRAZAO=Ação\r\n"), "EMPRESA", "RAZAO", "", "Ação"},
    {"garbage and binary lines skipped",
     bytes("junk\x01\x02\xFF\x00\x80\n\x00\x00\n[CONEXAO]\n\xC3\x28=\xFE\nTIPO=WEB\n"), "CONEXAO", "TIPO", "", "WEB"},
    {"empty file", QByteArray(""), "CONEXAO", "TIPO", "def", "def"},
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ProfileFileRead : public ProfileFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ProfileFileRead, AnswersValueOrDefault) {
    const ReadCase& c = GetParam();
    // A case with no file writes nothing, so the reader meets a path that does not exist.
    if (c.file)
        writeBytes(*c.file);
    EXPECT_EQ(GetPrivateProfileString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                      QString::fromUtf8(c.defaultValue), path()),
              QString::fromUtf8(c.expected));
}

// gtest test names may hold only letters, digits and '_', so every other character becomes '_';
// for example, "missing file gives default" becomes missing_file_gives_default.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileFileRead, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// A value is limited to 2047 characters: lengths 2046 and 2047 come back whole, while 2048 and
// 5000 come back as their first 2047 characters.
TEST_F(ProfileFileTest, LongValuesAreCutAt2047Characters) {
    struct Case {
        qsizetype length;
        qsizetype expected;
    };
    for (const Case c : {Case{2046, 2046}, Case{2047, 2047}, Case{2048, 2047}, Case{5000, 2047}}) {
        QString value;
        for (qsizetype i = 0; i < c.length; ++i)
            value += QChar(char16_t(u'a' + i % 26));
        writeBytes("[S]\nK=" + value.toUtf8() + "\n");
        EXPECT_EQ(GetPrivateProfileString("S", "K", "", path()), value.left(c.expected)) << c.length;
    }
    // A character outside the BMP straddling the cut is dropped whole, not halved.
    const QString head(2046, u'x');
    // 2046 characters are followed by a four-byte UTF-8 sequence, which is two UTF-16 units at
    // positions 2047 and 2048; only one unit would fit under the limit, so both are dropped and
    // just the head is expected.
    writeBytes("[S]\nK=" + head.toUtf8() + "\xF0\x9F\x98\x80tail\n");
    EXPECT_EQ(GetPrivateProfileString("S", "K", "", path()), head);
}

// One write case: the starting bytes (nullopt for no file), the section, key and value written,
// and the exact bytes expected afterwards.
struct WriteCase {
    const char* name;
    std::optional<QByteArray> before;
    const char* section;
    const char* key;
    const char* value; // UTF-8
    QByteArray after;
};

// A CRLF file with a lower-case key spaced around '=', a comment, a line without '=', and a blank
// line before the next section, so that a write must leave each of these untouched.
const QByteArray kCrlfFile = "; local settings\r\n"
                             "[CONEXAO]\r\n"
                             "tipo = LOCAL\r\n"
                             "CAMINHO=C:\\x.fdb\r\n"
                             "; keep this comment\r\n"
                             "odd line\r\n"
                             "\r\n"
                             "[EMPRESA]\r\n"
                             "CNPJ=1\r\n";

// When the writer creates a file itself, it uses CRLF; an existing file keeps its own line ending,
// as in the "\n" cases. A replaced key keeps its spelling and spacing ("tipo = WEB"), and a new
// key goes after the section's last non-blank line.
const WriteCase kWriteCases[] = {
    {"creates missing file", std::nullopt, "CONEXAO", "TIPO", "LOCAL", "[CONEXAO]\r\nTIPO=LOCAL\r\n"},
    {"empty file gets the section", QByteArray(""), "CONEXAO", "TIPO", "LOCAL", "[CONEXAO]\r\nTIPO=LOCAL\r\n"},
    {"replaces in place keeping everything else", kCrlfFile, "conexao", "TIPO", "WEB",
     "; local settings\r\n[CONEXAO]\r\ntipo = WEB\r\nCAMINHO=C:\\x.fdb\r\n; keep this comment\r\nodd line\r\n\r\n"
     "[EMPRESA]\r\nCNPJ=1\r\n"},
    {"replaces with an empty value", kCrlfFile, "CONEXAO", "CAMINHO", "",
     "; local settings\r\n[CONEXAO]\r\ntipo = LOCAL\r\nCAMINHO=\r\n; keep this comment\r\nodd line\r\n\r\n"
     "[EMPRESA]\r\nCNPJ=1\r\n"},
    {"new key goes at the end of its section before blank lines", kCrlfFile, "CONEXAO", "HOSTNAME", "srv",
     "; local settings\r\n[CONEXAO]\r\ntipo = LOCAL\r\nCAMINHO=C:\\x.fdb\r\n; keep this comment\r\nodd line\r\n"
     "HOSTNAME=srv\r\n\r\n[EMPRESA]\r\nCNPJ=1\r\n"},
    {"new key in the last section", kCrlfFile, "EMPRESA", "CODIGO", "7",
     "; local settings\r\n[CONEXAO]\r\ntipo = LOCAL\r\nCAMINHO=C:\\x.fdb\r\n; keep this comment\r\nodd line\r\n\r\n"
     "[EMPRESA]\r\nCNPJ=1\r\nCODIGO=7\r\n"},
    {"new section appended with the file's line endings", kCrlfFile, "NOVA", "K", "v",
     "; local settings\r\n[CONEXAO]\r\ntipo = LOCAL\r\nCAMINHO=C:\\x.fdb\r\n; keep this comment\r\nodd line\r\n\r\n"
     "[EMPRESA]\r\nCNPJ=1\r\n[NOVA]\r\nK=v\r\n"},
    {"file without final line ending gets a new section", QByteArray("[A]\nX=1"), "B", "Y", "2",
     "[A]\nX=1\n[B]\nY=2\n"},
    {"key added after last line without line ending", QByteArray("[A]\nX=1"), "A", "Y", "2", "[A]\nX=1\nY=2\n"},
    {"key added to an empty section", QByteArray("[A]\n[B]\nX=1\n"), "A", "Y", "2", "[A]\nY=2\n[B]\nX=1\n"},
    {"key only in a duplicate section is added to the first", QByteArray("[A]\nX=1\n[A]\nY=old\n"), "A", "Y", "2",
     "[A]\nX=1\nY=2\n[A]\nY=old\n"},
    {"first of duplicate keys replaced", QByteArray("[A]\nX=1\nX=2\n"), "A", "X", "9", "[A]\nX=9\nX=2\n"},
    {"commented key left alone", QByteArray("[A]\n;X=1\n"), "A", "X", "2", "[A]\n;X=1\nX=2\n"},
    {"value kept as given", std::nullopt, "A", "X", "  padded  ", "[A]\r\nX=  padded  \r\n"},
    {"Windows-1252 file stays Windows-1252", latin1252("[EMPRESA]\nRAZAO=Pão\nCIDADE=São Paulo\n"), "EMPRESA", "RAZAO",
     "Açúcar €", latin1252("[EMPRESA]\nRAZAO=Açúcar €\nCIDADE=São Paulo\n")},
    {"Windows-1252 file keeps bytes it cannot name", QByteArray("[A]\nODD=\x81\x8D\x90\nX=\xE3\n"), "A", "X", "é",
     QByteArray("[A]\nODD=\x81\x8D\x90\nX=\xE9\n")},
    {"Windows-1252 file becomes UTF-8 for text it cannot hold", latin1252("[A]\nCIDADE=São Paulo\nX=1\n"), "A", "X",
     "東京", QByteArray("[A]\nCIDADE=São Paulo\nX=東京\n")},
    {"ASCII file takes UTF-8 text", QByteArray("[A]\nX=1\n"), "A", "X", "Ação", QByteArray("[A]\nX=Ação\n")},
    {"UTF-8 BOM kept", QByteArray("\xEF\xBB\xBF[A]\r\nX=1\r\n"), "A", "X", "ç",
     QByteArray("\xEF\xBB\xBF[A]\r\nX=ç\r\n")},
    {"UTF-16 file stays UTF-16", utf16le("[A]\r\nX=1\r\n"), "A", "Y", "ç", utf16le("[A]\r\nX=1\r\nY=ç\r\n")},
    {"garbage lines kept byte for byte", bytes("\x01\x02\xFF junk\n[A]\n\x00\x00\x80\nX=1\n"), "A", "X", "2",
     bytes("\x01\x02\xFF junk\n[A]\n\x00\x00\x80\nX=2\n")},
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class ProfileFileWrite : public ProfileFileTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ProfileFileWrite, ProducesExpectedBytes) {
    const WriteCase& c = GetParam();
    if (c.before)
        writeBytes(*c.before);
    WritePrivateProfileString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QString::fromUtf8(c.value),
                              path());
    // Comparing as std::string makes gtest show the differing bytes; afterwards the value must
    // read back trimmed, so "  padded  " is written as given but reads back as "padded".
    EXPECT_EQ(readBytes().toStdString(), c.after.toStdString());
    // Whatever was written reads back (as the reader trims it).
    EXPECT_EQ(GetPrivateProfileString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), "<none>", path()),
              QString::fromUtf8(c.value).trimmed());
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileFileWrite, ::testing::ValuesIn(kWriteCases),
                         [](const ::testing::TestParamInfo<WriteCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// The file is set to 0640 before the write, and the same mode is expected after it.
TEST_F(ProfileFileTest, WritingKeepsTheFilePermissions) {
    writeBytes("[A]\nX=1\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0640), 0);
    WritePrivateProfileString("A", "X", "2", path());
    EXPECT_EQ(GetPrivateProfileString("A", "X", "", path()), "2");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    // Masking with 07777 keeps the permission and special bits and drops the file-type bits that
    // st_mode also holds.
    EXPECT_EQ(info.st_mode & 07777, mode_t(0640));
}

// Files that would block the reader or never end, and one too large for a settings file: each is
// refused at once, naming the file and the reason.
TEST_F(ProfileFileTest, PipesDevicesAndHugeFilesAreRefusedWithoutWaitingOrReadingThem) {
    // A FIFO with no writer would block a reader, and a link to /dev/zero never reaches its end;
    // neither one may be read.
    const QString fifo = path("fifo.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", path("zero.ini")));
    QByteArray huge = "[CONEXAO]\r\nTIPO=LOCAL\r\n";
    // The header plus kProfileFileMaxSize bytes of ';' exceeds the limit by the header's length;
    // the ';' run is one long comment line.
    huge += QByteArray(int(platform::kProfileFileMaxSize), ';');
    writeBytes(huge, "huge.ini");
    // Exactly kProfileFileMaxSize bytes, still starting with the header, which must be read
    // normally.
    writeBytes(huge.left(int(platform::kProfileFileMaxSize)), "limit.ini");

    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"fifo.ini", "not a regular file"}, {"zero.ini", "not a regular file"}, {"huge.ini", "larger than"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(c.name);
        try {
            GetPrivateProfileString("CONEXAO", "TIPO", "x", file);
            ADD_FAILURE() << "read";
        } catch (const platform::Exception& e) {
            // The message form is "Unable to read <path>: <reason>", with the reason naming the
            // kind of refusal.
            EXPECT_TRUE(e.Message().startsWith("Unable to read " + file + ": ")) << qPrintable(e.Message());
            EXPECT_TRUE(e.Message().contains(c.reason)) << qPrintable(e.Message());
        }
        // The writer refuses the same files; the checks below confirm that the huge file was not
        // touched by that attempt.
        EXPECT_THROW(WritePrivateProfileString("CONEXAO", "TIPO", "LOCAL", file), platform::Exception);
    }
    EXPECT_EQ(readBytes("huge.ini"), huge) << "a refused file is left as it was";
    EXPECT_EQ(GetPrivateProfileString("CONEXAO", "TIPO", "x", path("limit.ini")), "LOCAL")
        << "the limit itself is read";
}

// A path whose file cannot be opened even by root: a directory stands where the file should be.
TEST_F(ProfileFileTest, UnreadableFileThrowsNamingFileAndReason) {
    // A directory named config.ini stands at the file's path, so both reading and writing must
    // fail.
    ASSERT_TRUE(QDir(dir.path()).mkdir("config.ini"));
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* prefix;
    };
    const Case cases[] = {
        {"read", [&] { GetPrivateProfileString("A", "X", "", path()); }, "Unable to read "},
        {"write", [&] { WritePrivateProfileString("A", "X", "1", path()); }, "Unable to write to "},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.name << " did not throw";
        } catch (const platform::Exception& e) {
            // Each message starts with its own prefix followed by the path, and its reason
            // mentions the directory.
            EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(c.prefix) + path())) << qPrintable(e.Message());
            EXPECT_TRUE(e.Message().contains("directory")) << qPrintable(e.Message());
        }
    }
}

TEST_F(ProfileFileTest, UnwritableFolderThrowsNamingFile) {
    writeBytes("not a folder", "plainfile");
    // One target sits in a folder that does not exist, the other under a regular file used as a
    // folder; neither can be created.
    const QString targets[] = {dir.filePath("missing/config.ini"), dir.filePath("plainfile/config.ini")};
    for (const QString& target : targets) {
        // Reading such a path is not an error: it gives the default, just as a missing file does.
        EXPECT_EQ(GetPrivateProfileString("A", "X", "def", target), "def") << qPrintable(target);
        try {
            WritePrivateProfileString("A", "X", "1", target);
            ADD_FAILURE() << qPrintable(target) << " was written";
        } catch (const platform::Exception& e) {
            EXPECT_TRUE(e.Message().startsWith("Unable to write to " + target + ": ")) << qPrintable(e.Message());
            // The message must be longer than its prefix, so some reason text follows "Unable to
            // write to <path>: ".
            EXPECT_GT(e.Message().size(), ("Unable to write to " + target + ": ").size()) << "no reason given";
        }
    }
}

} // namespace
