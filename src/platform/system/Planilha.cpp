#include "platform/system/Planilha.h"
#include "platform/system/VarreduraXml.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QTime>
#include <QXmlStreamReader>

#include <freexl.h>
#include <zip.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

namespace platform::system {

namespace {

// Excel's own limits: cells past them are a damaged file, not a reason to take the memory.
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;

const QChar DecimalSeparator = u',';
const QChar ThousandsSeparator = u'.';

QString nomeDoArquivo(const QString& fileName) {
    return QDir::toNativeSeparators(fileName);
}

[[noreturn]] void danificada(const QString& fileName, const QString& detalhe) {
    throw EPlanilha(
        QStringLiteral("A planilha %1 está danificada e não pôde ser lida: %2").arg(nomeDoArquivo(fileName), detalhe));
}

[[noreturn]] void naoEPlanilha(const QString& fileName) {
    throw EPlanilha(
        QStringLiteral("O arquivo %1 não é uma planilha do Excel (.xlsx ou .xls).").arg(nomeDoArquivo(fileName)));
}

[[noreturn]] void semPlanilhas(const QString& fileName) {
    throw EPlanilha(QStringLiteral("A pasta de trabalho %1 não tem nenhuma planilha.").arg(nomeDoArquivo(fileName)));
}

// ---- numbers -----------------------------------------------------------------------------------------------------

// |value| in decimal digits rounded half up to `decimals` places, after keeping the 15 significant digits a
// spreadsheet keeps. The integer digits carry no leading zero ("" for a value below 1).
struct Decimal {
    QString integer;
    QString fraction;
};

Decimal decimalDigits(double absolute, int decimals) {
    const QString e = QString::number(absolute, 'e', 14); // d.dddddddddddddde+XX
    const qsizetype at = e.indexOf(u'e');
    QString digits = e.left(at);
    digits.remove(u'.');
    int point = e.mid(at + 1).toInt() + 1;
    if (point <= 0) {
        digits.prepend(QString(-point, u'0'));
        point = 0;
    }
    if (point > digits.size())
        digits.append(QString(point - digits.size(), u'0'));
    QString integer = digits.left(point);
    QString fraction = digits.mid(point);
    if (fraction.size() > decimals) {
        const bool up = fraction[decimals] >= u'5';
        fraction.truncate(decimals);
        if (up) {
            QString all = integer + fraction;
            qsizetype i = all.size() - 1;
            for (; i >= 0; --i) {
                if (all[i] == u'9') {
                    all[i] = u'0';
                } else {
                    all[i] = QChar(all[i].unicode() + 1);
                    break;
                }
            }
            if (i < 0)
                all.prepend(u'1');
            integer = all.left(all.size() - decimals);
            fraction = all.right(decimals);
        }
    } else {
        fraction.append(QString(decimals - fraction.size(), u'0'));
    }
    qsizetype k = 0;
    while (k < integer.size() && integer[k] == u'0')
        ++k;
    return {integer.mid(k), fraction};
}

QString agrupado(const QString& digits) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += ThousandsSeparator;
        out += digits[i];
    }
    return out;
}

QString semZerosAFinal(QString fraction) {
    while (!fraction.isEmpty() && fraction.back() == u'0')
        fraction.chop(1);
    return fraction;
}

QString numeroGeral(double value) {
    if (std::isnan(value))
        return QStringLiteral("#NÚM!");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("#NÚM!") : QStringLiteral("-#NÚM!");
    const QString sinal = value < 0 ? QStringLiteral("-") : QString();
    const double absolute = std::fabs(value);
    if (absolute != 0 && (absolute >= 1e15 || absolute < 1e-9)) {
        int exponent = int(std::floor(std::log10(absolute)));
        Decimal m = decimalDigits(absolute / std::pow(10.0, exponent), 14);
        if (m.integer == QLatin1String("10")) {
            ++exponent;
            m = decimalDigits(absolute / std::pow(10.0, exponent), 14);
        }
        const QString fraction = semZerosAFinal(m.fraction);
        return sinal + (m.integer.isEmpty() ? QStringLiteral("0") : m.integer) +
               (fraction.isEmpty() ? QString() : DecimalSeparator + fraction) + QStringLiteral("E") +
               (exponent < 0 ? u'-' : u'+') + QString::number(std::abs(exponent)).rightJustified(2, u'0');
    }
    const Decimal d = decimalDigits(absolute, 30);
    const QString fraction = semZerosAFinal(d.fraction);
    const QString integer = d.integer.isEmpty() ? QStringLiteral("0") : d.integer;
    if (integer == QLatin1String("0") && fraction.isEmpty())
        return QStringLiteral("0");
    return sinal + integer + (fraction.isEmpty() ? QString() : DecimalSeparator + fraction);
}

// ---- format codes ------------------------------------------------------------------------------------------------

struct Token {
    enum Kind { Literal, Raw, Exponent, General, Text, AmPm, Elapsed };
    Kind kind;
    QString text; // Literal: the text; Raw: one character; Exponent: "+" or "-"; AmPm: "AM/PM" or "A/P";
                  // Elapsed: "h", "m" or "s" with its length
};

QStringList secoes(const QString& code) {
    QStringList list;
    QString atual;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            const qsizetype fim = code.indexOf(u'"', i + 1);
            const qsizetype ate = fim < 0 ? code.size() - 1 : fim;
            atual += code.mid(i, ate - i + 1);
            i = ate;
        } else if ((c == u'\\' || c == u'_' || c == u'*') && i + 1 < code.size()) {
            atual += c;
            atual += code[++i];
        } else if (c == u'[') {
            const qsizetype fim = code.indexOf(u']', i + 1);
            const qsizetype ate = fim < 0 ? code.size() - 1 : fim;
            atual += code.mid(i, ate - i + 1);
            i = ate;
        } else if (c == u';') {
            list << atual;
            atual.clear();
        } else {
            atual += c;
        }
    }
    list << atual;
    return list;
}

std::vector<Token> tokens(const QString& section) {
    std::vector<Token> out;
    auto literal = [&out](const QString& text) {
        if (!out.empty() && out.back().kind == Token::Literal)
            out.back().text += text;
        else
            out.push_back({Token::Literal, text});
    };
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'"') {
            const qsizetype fim = section.indexOf(u'"', i + 1);
            const qsizetype ate = fim < 0 ? section.size() : fim;
            literal(section.mid(i + 1, ate - i - 1));
            i = ate;
        } else if (c == u'\\' && i + 1 < section.size()) {
            literal(section.mid(++i, 1));
        } else if (c == u'_' && i + 1 < section.size()) {
            ++i;
            literal(QStringLiteral(" "));
        } else if (c == u'*' && i + 1 < section.size()) {
            ++i;
        } else if (c == u'[') {
            const qsizetype fim = section.indexOf(u']', i + 1);
            const qsizetype ate = fim < 0 ? section.size() : fim;
            const QString dentro = section.mid(i + 1, ate - i - 1);
            i = ate;
            if (dentro.startsWith(u'$')) {
                literal(dentro.mid(1).section(u'-', 0, 0));
            } else if (!dentro.isEmpty() && (dentro.toLower().count(dentro.at(0).toLower()) == dentro.size()) &&
                       QStringLiteral("hms").contains(dentro.at(0).toLower())) {
                out.push_back({Token::Elapsed, dentro.toLower()});
            }
            // colours, conditions and locales show nothing
        } else if (section.mid(i, 7).compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) {
            out.push_back({Token::General, {}});
            i += 6;
        } else if (section.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            out.push_back({Token::AmPm, QStringLiteral("AM/PM")});
            i += 4;
        } else if (section.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
            out.push_back({Token::AmPm, QStringLiteral("A/P")});
            i += 2;
        } else if ((c == u'E' || c == u'e') && i + 1 < section.size() &&
                   (section[i + 1] == u'+' || section[i + 1] == u'-')) {
            out.push_back({Token::Exponent, section.mid(i + 1, 1)});
            ++i;
        } else if (c == u'@') {
            out.push_back({Token::Text, {}});
        } else {
            out.push_back({Token::Raw, QString(c)});
        }
    }
    return out;
}

bool eData(const std::vector<Token>& ts) {
    for (const Token& t : ts) {
        if (t.kind == Token::Elapsed || t.kind == Token::AmPm)
            return true;
        if (t.kind == Token::Raw && QStringLiteral("yYmMdDhHsS").contains(t.text))
            return true;
    }
    return false;
}

bool ePlaceholder(const Token& t) {
    return t.kind == Token::Raw && (t.text == u'0' || t.text == u'#' || t.text == u'?');
}

// A number through the tokens of one section; the sign is the caller's.
QString numeroFormatado(double absolute, const std::vector<Token>& ts) {
    qsizetype primeiro = -1, ultimo = -1;
    for (qsizetype i = 0; i < qsizetype(ts.size()); ++i)
        if (ePlaceholder(ts[size_t(i)])) {
            if (primeiro < 0)
                primeiro = i;
            ultimo = i;
        }
    for (const Token& t : ts)
        if (t.kind == Token::Raw && t.text == u'%')
            absolute *= 100;
    if (primeiro < 0) { // only text: "General" or literals
        QString out;
        bool mostrou = false;
        for (const Token& t : ts) {
            if (t.kind == Token::General) {
                out += numeroGeral(absolute);
                mostrou = true;
            } else if (t.kind != Token::Exponent) {
                out += t.text;
            }
        }
        return mostrou || !out.isEmpty() ? out : QString();
    }

    // The number part: integer placeholders and their literals, the point, the fraction, the exponent.
    std::vector<Token> inteiro, fracao, expoente;
    bool temPonto = false, agrupa = false;
    QString sinalExpoente;
    int escala = 0;
    enum { Inteiro, Fracao, Expoente } parte = Inteiro;
    qsizetype fimNumero = ultimo;
    for (qsizetype i = primeiro; i <= fimNumero; ++i) {
        const Token& t = ts[size_t(i)];
        if (t.kind == Token::Exponent && parte != Expoente) {
            parte = Expoente;
            sinalExpoente = t.text;
            // the exponent's digits follow it, past the last placeholder seen so far
            for (qsizetype j = i + 1; j < qsizetype(ts.size()) && ePlaceholder(ts[size_t(j)]); ++j)
                fimNumero = std::max(fimNumero, j);
            continue;
        }
        if (parte == Inteiro && t.kind == Token::Raw && t.text == u'.') {
            parte = Fracao;
            temPonto = true;
            continue;
        }
        if (parte == Inteiro && t.kind == Token::Raw && t.text == u',') {
            agrupa = true;
            continue;
        }
        (parte == Inteiro ? inteiro : parte == Fracao ? fracao : expoente).push_back(t);
    }
    // Commas right after the last integer placeholder scale by a thousand each, and do not group.
    qsizetype depois = fimNumero + 1;
    if (!temPonto && parte == Inteiro) {
        while (depois < qsizetype(ts.size()) && ts[size_t(depois)].kind == Token::Raw &&
               ts[size_t(depois)].text == u',') {
            ++escala;
            ++depois;
        }
    }
    if (primeiro > 0 && ts[size_t(primeiro - 1)].kind == Token::Raw && ts[size_t(primeiro - 1)].text == u'.')
        temPonto = true; // ".00" starts with its point
    for (int i = 0; i < escala; ++i)
        absolute /= 1000;

    int casas = 0;
    for (const Token& t : fracao)
        if (ePlaceholder(t))
            ++casas;
    int digitosInteiro = 0;
    for (const Token& t : inteiro)
        if (ePlaceholder(t))
            ++digitosInteiro;

    int expoenteValor = 0;
    if (!sinalExpoente.isEmpty() && absolute != 0) {
        const int passo = std::max(1, digitosInteiro);
        const int natural = int(std::floor(std::log10(absolute)));
        expoenteValor = passo > 1 ? int(std::floor(double(natural) / passo)) * passo : natural;
        absolute /= std::pow(10.0, expoenteValor);
        if (decimalDigits(absolute, casas).integer.size() > passo) {
            expoenteValor += passo;
            absolute /= std::pow(10.0, passo);
        }
    }
    const Decimal d = decimalDigits(absolute, casas);

    // Integer digits fill the placeholders from the right; the leftmost takes whatever is left.
    QString parteInteira;
    if (agrupa) {
        int zeros = 0;
        for (const Token& t : inteiro)
            if (t.kind == Token::Raw && t.text == u'0')
                ++zeros;
        QString digits = d.integer;
        if (digits.size() < zeros)
            digits.prepend(QString(zeros - digits.size(), u'0'));
        parteInteira = agrupado(digits);
    } else {
        QString restante = d.integer;
        int placeholdersRestantes = digitosInteiro;
        for (auto it = inteiro.rbegin(); it != inteiro.rend(); ++it) {
            if (!ePlaceholder(*it)) {
                parteInteira.prepend(it->text);
                continue;
            }
            --placeholdersRestantes;
            if (placeholdersRestantes == 0) {
                if (!restante.isEmpty()) {
                    parteInteira.prepend(restante);
                    restante.clear();
                    continue;
                }
            } else if (!restante.isEmpty()) {
                parteInteira.prepend(restante.back());
                restante.chop(1);
                continue;
            }
            if (it->text == u'0')
                parteInteira.prepend(u'0');
            else if (it->text == u'?')
                parteInteira.prepend(u' ');
        }
    }

    QString parteFracao;
    {
        int usados = 0;
        const QString significativos = semZerosAFinal(d.fraction);
        for (const Token& t : fracao) {
            if (!ePlaceholder(t)) {
                parteFracao += t.text;
                continue;
            }
            const QChar digito = d.fraction[usados];
            const bool finalZero = usados >= significativos.size();
            ++usados;
            if (!finalZero || t.text == u'0')
                parteFracao += digito;
            else if (t.text == u'?')
                parteFracao += u' ';
        }
    }

    QString parteExpoente;
    if (!sinalExpoente.isEmpty()) {
        int minimo = 0;
        for (const Token& t : expoente)
            if (t.kind == Token::Raw && t.text == u'0')
                ++minimo;
        parteExpoente =
            QStringLiteral("E") +
            (expoenteValor < 0 ? QStringLiteral("-") : (sinalExpoente == u'+' ? QStringLiteral("+") : QString())) +
            QString::number(std::abs(expoenteValor)).rightJustified(minimo, u'0');
    }

    QString out;
    for (qsizetype i = 0; i < primeiro; ++i) {
        const Token& t = ts[size_t(i)];
        if (t.kind == Token::Raw && t.text == u'.' && i == primeiro - 1)
            continue;
        out += t.text;
    }
    out += parteInteira;
    if (temPonto)
        out += DecimalSeparator;
    out += parteFracao + parteExpoente;
    for (qsizetype i = depois; i < qsizetype(ts.size()); ++i)
        if (ts[size_t(i)].kind != Token::General)
            out += ts[size_t(i)].text;
    return out;
}

const QStringList& meses() {
    static const QStringList m{"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                               "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
    return m;
}

const QStringList& diasDaSemana() {
    static const QStringList d{"domingo",      "segunda-feira", "terça-feira", "quarta-feira",
                               "quinta-feira", "sexta-feira",   "sábado"};
    return d;
}

// A date serial through the tokens of a date section.
QString dataFormatada(double serial, const std::vector<Token>& ts, bool date1904) {
    const double dias = std::floor(serial);
    qint64 segundos = qint64(std::llround((serial - dias) * 86400.0 * 1000.0));
    qint64 diaInteiro = qint64(dias);
    const int milis = int(segundos % 1000);
    segundos /= 1000;
    if (segundos >= 86400) {
        segundos -= 86400;
        ++diaInteiro;
    }
    QDate data;
    if (date1904)
        data = QDate(1904, 1, 1).addDays(diaInteiro);
    else if (diaInteiro < 60)
        data = QDate(1899, 12, 31).addDays(diaInteiro);
    else
        data = QDate(1899, 12, 30).addDays(diaInteiro);
    const QTime hora = QTime(0, 0).addSecs(int(segundos));
    bool ampm = false;
    for (const Token& t : ts)
        if (t.kind == Token::AmPm)
            ampm = true;

    // Letter runs: a run of the same letter is one part.
    struct Parte {
        QChar letra;
        int tamanho;
        qsizetype token;
    };
    std::vector<Parte> partes;
    for (qsizetype i = 0; i < qsizetype(ts.size()); ++i) {
        const Token& t = ts[size_t(i)];
        if (t.kind != Token::Raw)
            continue;
        const QChar l = t.text.at(0).toLower();
        if (!QStringLiteral("ymdhs").contains(l))
            continue;
        if (!partes.empty() && partes.back().letra == l && partes.back().token + partes.back().tamanho == i)
            ++partes.back().tamanho;
        else
            partes.push_back({l, 1, i});
    }
    // The nearest date letter before (-1) or after (+1) a token, elapsed parts ("[h]") included.
    auto vizinho = [&ts](qsizetype token, int sentido) -> QChar {
        const QChar propria = ts[size_t(token)].text.at(0).toLower();
        for (qsizetype i = token + sentido; i >= 0 && i < qsizetype(ts.size()); i += sentido) {
            const Token& t = ts[size_t(i)];
            if (t.kind == Token::Elapsed)
                return t.text.at(0);
            if (t.kind != Token::Raw)
                continue;
            const QChar l = t.text.at(0).toLower();
            if (l == propria)
                continue; // the same run
            if (QStringLiteral("ymdhs").contains(l))
                return l;
        }
        return {};
    };
    QHash<qsizetype, QString> texto;
    QHash<qsizetype, int> tamanho;
    for (size_t p = 0; p < partes.size(); ++p) {
        const Parte& pt = partes[p];
        QString s;
        switch (pt.letra.unicode()) {
        case u'y':
            s = pt.tamanho <= 2 ? QString::number(data.year() % 100).rightJustified(2, u'0')
                                : QString::number(data.year());
            break;
        case u'd':
            if (pt.tamanho == 1)
                s = QString::number(data.day());
            else if (pt.tamanho == 2)
                s = QString::number(data.day()).rightJustified(2, u'0');
            else if (pt.tamanho == 3)
                s = diasDaSemana()[data.dayOfWeek() % 7].left(3);
            else
                s = diasDaSemana()[data.dayOfWeek() % 7];
            break;
        case u'h': {
            int h = hora.hour();
            if (ampm) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            s = pt.tamanho == 1 ? QString::number(h) : QString::number(h).rightJustified(2, u'0');
            break;
        }
        case u's':
            s = pt.tamanho == 1 ? QString::number(hora.second())
                                : QString::number(hora.second()).rightJustified(2, u'0');
            break;
        case u'm': {
            const bool minutos = pt.tamanho <= 2 && (vizinho(pt.token, -1) == u'h' || vizinho(pt.token, +1) == u's');
            if (minutos)
                s = pt.tamanho == 1 ? QString::number(hora.minute())
                                    : QString::number(hora.minute()).rightJustified(2, u'0');
            else if (pt.tamanho == 1)
                s = QString::number(data.month());
            else if (pt.tamanho == 2)
                s = QString::number(data.month()).rightJustified(2, u'0');
            else if (pt.tamanho == 3)
                s = meses()[data.month() - 1].left(3);
            else if (pt.tamanho == 4)
                s = meses()[data.month() - 1];
            else
                s = meses()[data.month() - 1].left(1);
            break;
        }
        default:
            break;
        }
        texto.insert(pt.token, s);
        tamanho.insert(pt.token, pt.tamanho);
    }

    QString out;
    for (qsizetype i = 0; i < qsizetype(ts.size()); ++i) {
        const Token& t = ts[size_t(i)];
        if (texto.contains(i)) {
            out += texto.value(i);
            i += tamanho.value(i) - 1;
            continue;
        }
        switch (t.kind) {
        case Token::AmPm: {
            const bool tarde = hora.hour() >= 12;
            if (t.text == QLatin1String("A/P"))
                out += tarde ? u'P' : u'A';
            else
                out += tarde ? QStringLiteral("PM") : QStringLiteral("AM");
            break;
        }
        case Token::Elapsed: {
            const double total = serial * (t.text[0] == u'h' ? 24.0 : t.text[0] == u'm' ? 1440.0 : 86400.0);
            out += QString::number(qint64(std::floor(total + 1e-9))).rightJustified(t.text.size(), u'0');
            break;
        }
        case Token::Raw:
            if (t.text == u'.' && i + 1 < qsizetype(ts.size()) && ts[size_t(i + 1)].kind == Token::Raw &&
                ts[size_t(i + 1)].text == u'0') {
                int n = 0;
                while (i + 1 < qsizetype(ts.size()) && ts[size_t(i + 1)].kind == Token::Raw &&
                       ts[size_t(i + 1)].text == u'0') {
                    ++n;
                    ++i;
                }
                out += DecimalSeparator + QString::number(milis).rightJustified(3, u'0').left(n);
            } else {
                out += t.text;
            }
            break;
        case Token::General:
            out += numeroGeral(serial);
            break;
        default:
            out += t.text;
        }
    }
    return out;
}

double serialDe(const QDateTime& momento, bool date1904) {
    const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    double dias = double(base.daysTo(momento.date()));
    if (!date1904 && dias < 61)
        dias -= 1; // before the 1900 leap day that never was
    return dias + momento.time().msecsSinceStartOfDay() / 86400000.0;
}

// A moment whose date format is not known, in the default formats: dd/mm/yyyy, with hh:mm:ss after it when
// comHora.
QString dataSemFormato(const QDateTime& momento, bool comHora, bool date1904) {
    return Planilha::FormatNumber(serialDe(momento, date1904),
                                  comHora ? QStringLiteral("dd/mm/yyyy hh:mm:ss") : QStringLiteral("dd/mm/yyyy"),
                                  date1904);
}

// The tokens of the text section of a format ("@" with its literals); none when the format has no place for
// text.
std::optional<std::vector<Token>> secaoDeTexto(const QString& formatCode) {
    const QStringList ss = secoes(formatCode);
    if (ss.size() >= 4)
        return tokens(ss[3]);
    if (ss.size() == 1 && ss[0].contains(u'@'))
        return tokens(ss[0]);
    return std::nullopt;
}

// A text through the text section of its format: as it is when the format has none.
QString textoFormatado(const QString& text, const std::optional<std::vector<Token>>& secao) {
    if (!secao)
        return text;
    QString out;
    for (const Token& t : *secao) {
        if (t.kind == Token::Text)
            out += text;
        else if (t.kind == Token::Literal || t.kind == Token::Raw)
            out += t.text;
    }
    return out;
}

bool formatoDeData(const QString& formatCode) {
    const QStringList ss = secoes(formatCode);
    return eData(tokens(ss[0]));
}

// ---- .xlsx -------------------------------------------------------------------------------------------------------

// The attributes of QXmlStreamReader's current start element.
class AtributosDoXml final : public Atributos {
public:
    explicit AtributosDoXml(const QXmlStreamReader& xml) : m_atributos(xml.attributes()) {}
    QStringView valor(QLatin1StringView nome) const override { return m_atributos.value(nome); }

private:
    QXmlStreamAttributes m_atributos;
};

// A zip archive read through libzip; its XML parts are parsed in chunks.
class Zip {
public:
    explicit Zip(const QString& fileName) : m_fileName(fileName) {
        int erro = 0;
        m_zip = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &erro);
        if (!m_zip)
            naoEPlanilha(fileName);
    }
    ~Zip() {
        if (m_zip)
            zip_discard(m_zip);
    }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    bool has(const QString& name) const { return zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0; }

    // Hands each token of an XML part to onToken until it answers false or the part ends; false when the
    // part is missing.
    bool parse(const QString& name, const std::function<bool(QXmlStreamReader&)>& onToken) const {
        zip_file_t* file = open(name);
        if (!file)
            return false;
        const Fecha fecha{file};
        QXmlStreamReader xml;
        QByteArray bloco(BlocoXml, Qt::Uninitialized);
        bool fimDosDados = false;
        for (;;) {
            xml.readNext();
            if (xml.hasError()) {
                if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !fimDosDados) {
                    const zip_int64_t n = zip_fread(file, bloco.data(), zip_uint64_t(bloco.size()));
                    if (n < 0)
                        unreadable(name);
                    if (n == 0)
                        fimDosDados = true;
                    else
                        xml.addData(QByteArray(bloco.constData(), qsizetype(n)));
                    continue;
                }
                danificada(m_fileName, QStringLiteral("%1: %2").arg(name, xml.errorString()));
            }
            if (xml.tokenType() == QXmlStreamReader::EndDocument)
                return true;
            if (!onToken(xml))
                return true;
        }
    }

    // Hands the elements and texts of an XML part to a reader until it stops or the part ends; false when
    // the part is missing. The quick reading comes first; where it gives up, QXmlStreamReader reads the part
    // again.
    bool read(const QString& name, LeitorDeParte& leitor) const {
        zip_file_t* file = open(name);
        if (!file)
            return false;
        {
            const Fecha fecha{file};
            const FonteDeBytes fonte = [&](char* destino, qint64 maximo) {
                const zip_int64_t n = zip_fread(file, destino, zip_uint64_t(maximo));
                if (n < 0)
                    unreadable(name);
                return qint64(n);
            };
            if (varreXml(fonte, leitor) == ResultadoDaVarredura::Lida)
                return true;
        }
        leitor.recomeca();
        return parse(name, [&leitor](QXmlStreamReader& xml) {
            if (xml.isStartElement())
                return leitor.inicio(xml.name(), AtributosDoXml(xml));
            if (xml.isEndElement())
                return leitor.fim(xml.name());
            if (xml.isCharacters())
                leitor.texto(xml.text());
            return true;
        });
    }

private:
    struct Fecha {
        zip_file_t* f;
        ~Fecha() { zip_fclose(f); }
    };

    // The part opened for reading, or null when the archive has none of that name.
    zip_file_t* open(const QString& name) const {
        const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), 0);
        if (index < 0)
            return nullptr;
        zip_file_t* file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
        if (!file)
            danificada(m_fileName, QStringLiteral("a parte %1 não pôde ser aberta").arg(name));
        return file;
    }

    [[noreturn]] void unreadable(const QString& name) const {
        danificada(m_fileName, QStringLiteral("a parte %1 não pôde ser lida").arg(name));
    }

    QString m_fileName;
    zip_t* m_zip = nullptr;
};

QString atributo(const QXmlStreamReader& xml, QLatin1StringView nome) {
    return xml.attributes().value(nome).toString();
}

// The relationship id of an element ("r:id"), whatever prefix the file gives its namespace.
QString idDeRelacao(const QXmlStreamReader& xml) {
    for (const QXmlStreamAttribute& a : xml.attributes())
        if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
            return a.value().toString();
    return {};
}

// "AB12" -> column 28, row 12; zeros when it is not a reference.
std::pair<int, int> referencia(QStringView ref) {
    int coluna = 0, linha = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i) {
        coluna = coluna * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
        if (coluna > MaxColumns)
            return {0, 0};
    }
    for (; i < ref.size() && ref[i].isDigit(); ++i) {
        linha = linha * 10 + (ref[i].unicode() - u'0');
        if (linha > MaxRows)
            return {0, 0};
    }
    return {linha, coluna};
}

// QStringView::toInt, without its detour for plain digits.
int inteiro(QStringView texto) {
    if (!texto.isEmpty() && texto.size() <= 9) {
        int n = 0;
        for (const QChar c : texto) {
            if (c < u'0' || c > u'9')
                return texto.toInt();
            n = n * 10 + (c.unicode() - u'0');
        }
        return n;
    }
    return texto.toInt();
}

// Shared strings: the text runs of each item, phonetic guides left out.
class LeitorDeCompartilhados final : public LeitorDeParte {
public:
    explicit LeitorDeCompartilhados(QStringList& compartilhados) : m_compartilhados(compartilhados) {}

    bool inicio(QStringView nome, const Atributos&) override {
        if (nome == QLatin1String("si"))
            m_atual.clear();
        else if (nome == QLatin1String("rPh"))
            ++m_emFonetica;
        else if (nome == QLatin1String("t"))
            m_emT = true;
        return true;
    }
    bool fim(QStringView nome) override {
        if (nome == QLatin1String("si"))
            m_compartilhados << m_atual;
        else if (nome == QLatin1String("rPh"))
            --m_emFonetica;
        else if (nome == QLatin1String("t"))
            m_emT = false;
        return true;
    }
    void texto(QStringView texto) override {
        if (m_emT && m_emFonetica == 0)
            m_atual += texto;
    }
    void recomeca() override {
        m_compartilhados.clear();
        m_atual.clear();
        m_emT = false;
        m_emFonetica = 0;
    }

private:
    QStringList& m_compartilhados;
    QString m_atual;
    bool m_emT = false;
    int m_emFonetica = 0;
};

// The cells of the sheet, up to the end of its data, each shown through its style's number format.
class LeitorDeCelulas final : public LeitorDeParte {
public:
    LeitorDeCelulas(const QString& fileName, Planilha& planilha, const QStringList& compartilhados,
                    std::function<QString(int)> formatoDoEstilo, bool date1904)
        : m_fileName(fileName), m_planilha(planilha), m_compartilhados(compartilhados),
          m_formatoDoEstilo(std::move(formatoDoEstilo)), m_date1904(date1904) {}

    bool inicio(QStringView nome, const Atributos& atributos) override {
        if (nome == QLatin1String("row")) {
            const QStringView r = atributos.valor(QLatin1StringView("r"));
            m_linha = r.isEmpty() ? m_linha + 1 : inteiro(r);
            if (m_linha < 1 || m_linha > MaxRows)
                danificada(m_fileName, QStringLiteral("linha %1 fora dos limites").arg(r));
            m_coluna = 0;
        } else if (nome == QLatin1String("c")) {
            const QStringView r = atributos.valor(QLatin1StringView("r"));
            if (r.isEmpty()) {
                ++m_coluna;
            } else {
                const auto [l, c] = referencia(r);
                if (c == 0)
                    danificada(m_fileName, QStringLiteral("referência de célula inválida: %1").arg(r));
                m_coluna = c;
                if (l > 0)
                    m_linha = l;
            }
            if (m_linha < 1)
                m_linha = 1;
            if (m_coluna > MaxColumns)
                danificada(m_fileName, QStringLiteral("coluna %1 fora dos limites").arg(m_coluna));
            m_tipo = tipoDe(atributos.valor(QLatin1StringView("t")));
            m_estilo = inteiro(atributos.valor(QLatin1StringView("s")));
            m_valor.clear();
            m_inline.clear();
        } else if (nome == QLatin1String("v")) {
            m_emValor = true;
        } else if (nome == QLatin1String("is")) {
            m_emInline = true;
        } else if (nome == QLatin1String("rPh")) {
            ++m_emFonetica;
        } else if (nome == QLatin1String("t")) {
            m_emT = true;
        }
        return true;
    }

    void texto(QStringView texto) override {
        if (m_emValor)
            m_valor += texto;
        else if (m_emInline && m_emT && m_emFonetica == 0)
            m_inline += texto;
    }

    bool fim(QStringView nome) override {
        if (nome == QLatin1String("v")) {
            m_emValor = false;
        } else if (nome == QLatin1String("is")) {
            m_emInline = false;
        } else if (nome == QLatin1String("rPh")) {
            --m_emFonetica;
        } else if (nome == QLatin1String("t")) {
            m_emT = false;
        } else if (nome == QLatin1String("c")) {
            m_planilha.SetCell(m_linha, m_coluna, celula());
        } else if (nome == QLatin1String("sheetData")) {
            return false;
        }
        return true;
    }

    void recomeca() override {
        m_linha = m_coluna = m_estilo = 0;
        m_tipo = Tipo::Numero;
        m_valor.clear();
        m_inline.clear();
        m_emValor = m_emInline = m_emT = false;
        m_emFonetica = 0;
    }

private:
    // The cell types ("t"); a cell without one, or of a type not known, holds a number.
    enum class Tipo { Compartilhado, EmLinha, Formula, Logico, Erro, Data, Numero };

    static Tipo tipoDe(QStringView t) {
        if (t == QLatin1String("s"))
            return Tipo::Compartilhado;
        if (t == QLatin1String("inlineStr"))
            return Tipo::EmLinha;
        if (t == QLatin1String("str"))
            return Tipo::Formula;
        if (t == QLatin1String("b"))
            return Tipo::Logico;
        if (t == QLatin1String("e"))
            return Tipo::Erro;
        if (t == QLatin1String("d"))
            return Tipo::Data;
        return Tipo::Numero;
    }

    // The text section of the style's format, worked out once per style.
    const std::optional<std::vector<Token>>& secaoDoEstilo(int estilo) {
        auto it = m_secoes.find(estilo);
        if (it == m_secoes.end())
            it = m_secoes.emplace(estilo, secaoDeTexto(m_formatoDoEstilo(estilo))).first;
        return it->second;
    }

    QString celula() {
        switch (m_tipo) {
        case Tipo::Compartilhado: {
            bool ok = false;
            const int i = m_valor.trimmed().toInt(&ok);
            if (!ok || i < 0 || i >= m_compartilhados.size())
                danificada(m_fileName, QStringLiteral("texto compartilhado %1 inexistente").arg(m_valor));
            return textoFormatado(m_compartilhados[i], secaoDoEstilo(m_estilo));
        }
        case Tipo::EmLinha:
            return textoFormatado(m_inline, secaoDoEstilo(m_estilo));
        case Tipo::Formula:
            return textoFormatado(m_valor, secaoDoEstilo(m_estilo));
        case Tipo::Logico:
            return m_valor.trimmed() == QLatin1String("1") ? QStringLiteral("VERDADEIRO") : QStringLiteral("FALSO");
        case Tipo::Erro:
            return m_valor;
        case Tipo::Data: {
            const QDateTime momento = QDateTime::fromString(m_valor.trimmed(), Qt::ISODate);
            if (!momento.isValid())
                return m_valor;
            const QString formato = m_formatoDoEstilo(m_estilo);
            if (!formatoDeData(formato))
                return dataSemFormato(momento, momento.time() != QTime(0, 0), m_date1904);
            return Planilha::FormatNumber(serialDe(momento, m_date1904), formato, m_date1904);
        }
        case Tipo::Numero:
            break;
        }
        if (m_valor.trimmed().isEmpty())
            return {};
        bool ok = false;
        const double numero = m_valor.trimmed().toDouble(&ok);
        if (!ok)
            danificada(m_fileName, QStringLiteral("número inválido: %1").arg(m_valor));
        return Planilha::FormatNumber(numero, m_formatoDoEstilo(m_estilo), m_date1904);
    }

    const QString& m_fileName;
    Planilha& m_planilha;
    const QStringList& m_compartilhados;
    std::function<QString(int)> m_formatoDoEstilo;
    bool m_date1904;
    std::unordered_map<int, std::optional<std::vector<Token>>> m_secoes;
    int m_linha = 0, m_coluna = 0, m_estilo = 0;
    Tipo m_tipo = Tipo::Numero;
    QString m_valor, m_inline;
    bool m_emValor = false, m_emInline = false, m_emT = false;
    int m_emFonetica = 0;
};

void lerXlsx(const QString& fileName, Planilha& planilha) {
    const Zip zip(fileName);
    if (!zip.has(QStringLiteral("xl/workbook.xml")))
        naoEPlanilha(fileName);

    // The first sheet of the workbook and its part.
    QString idPrimeira, nomePrimeira;
    bool date1904 = false;
    zip.parse(QStringLiteral("xl/workbook.xml"), [&](QXmlStreamReader& xml) {
        if (!xml.isStartElement())
            return true;
        if (xml.name() == QLatin1String("workbookPr")) {
            const QString v = atributo(xml, QLatin1StringView("date1904"));
            date1904 = v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        } else if (xml.name() == QLatin1String("sheet")) {
            idPrimeira = idDeRelacao(xml);
            nomePrimeira = atributo(xml, QLatin1StringView("name"));
            return false;
        }
        return true;
    });
    if (idPrimeira.isEmpty())
        semPlanilhas(fileName);
    QString parte;
    zip.parse(QStringLiteral("xl/_rels/workbook.xml.rels"), [&](QXmlStreamReader& xml) {
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship") &&
            atributo(xml, QLatin1StringView("Id")) == idPrimeira) {
            const QString alvo = atributo(xml, QLatin1StringView("Target"));
            parte = alvo.startsWith(u'/') ? alvo.mid(1) : QDir::cleanPath(QStringLiteral("xl/") + alvo);
            return false;
        }
        return true;
    });
    if (parte.isEmpty() || !zip.has(parte))
        danificada(fileName, QStringLiteral("a planilha %1 não está no arquivo").arg(nomePrimeira));
    planilha.SetSheetName(nomePrimeira);

    // Number formats of the cell styles.
    QHash<int, QString> formatos;
    std::vector<int> estilos;
    {
        bool emCellXfs = false;
        zip.parse(QStringLiteral("xl/styles.xml"), [&](QXmlStreamReader& xml) {
            if (xml.isStartElement()) {
                if (xml.name() == QLatin1String("numFmt"))
                    formatos.insert(atributo(xml, QLatin1StringView("numFmtId")).toInt(),
                                    atributo(xml, QLatin1StringView("formatCode")));
                else if (xml.name() == QLatin1String("cellXfs"))
                    emCellXfs = true;
                else if (emCellXfs && xml.name() == QLatin1String("xf"))
                    estilos.push_back(atributo(xml, QLatin1StringView("numFmtId")).toInt());
            } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
                return false;
            }
            return true;
        });
    }
    auto formatoDoEstilo = [&](int estilo) {
        const int id = estilo >= 0 && size_t(estilo) < estilos.size() ? estilos[size_t(estilo)] : 0;
        const auto custom = formatos.constFind(id);
        return custom != formatos.cend() ? *custom : Planilha::BuiltInFormat(id);
    };

    QStringList compartilhados;
    {
        LeitorDeCompartilhados leitor(compartilhados);
        zip.read(QStringLiteral("xl/sharedStrings.xml"), leitor);
    }
    LeitorDeCelulas celulas(fileName, planilha, compartilhados, formatoDoEstilo, date1904);
    zip.read(parte, celulas);
}

// ---- .xls --------------------------------------------------------------------------------------------------------

// FreeXL's text of a date ("yyyy-mm-dd") or a date and time ("yyyy-mm-dd hh:mm:ss") in the default formats;
// FreeXL works out the day from the workbook's day 0 itself.
QString dataDoXls(const char* texto, bool comHora) {
    const QString s = QString::fromUtf8(texto);
    const QDateTime momento = comHora ? QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                      : QDateTime(QDate::fromString(s, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return momento.isValid() ? dataSemFormato(momento, comHora, false) : s;
}

void lerXls(const QString& fileName, Planilha& planilha) {
    const void* handle = nullptr;
    struct Fecha {
        const void*& h;
        ~Fecha() {
            if (h)
                freexl_close(h);
        }
    } fecha{handle};
    if (freexl_open(QFile::encodeName(fileName).constData(), &handle) != FREEXL_OK)
        danificada(fileName, QStringLiteral("o formato do Excel 97-2003 não foi reconhecido"));
    unsigned int folhas = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &folhas) != FREEXL_OK || folhas == 0)
        semPlanilhas(fileName);
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK)
        danificada(fileName, QStringLiteral("a primeira planilha não pôde ser aberta"));
    const char* nome = nullptr;
    if (freexl_get_worksheet_name(handle, 0, &nome) == FREEXL_OK && nome)
        planilha.SetSheetName(QString::fromUtf8(nome));
    unsigned int linhas = 0;
    unsigned short colunas = 0;
    if (freexl_worksheet_dimensions(handle, &linhas, &colunas) != FREEXL_OK)
        danificada(fileName, QStringLiteral("as dimensões da planilha não puderam ser lidas"));
    for (unsigned int l = 0; l < linhas; ++l)
        for (unsigned short c = 0; c < colunas; ++c) {
            FreeXL_CellValue celula;
            if (freexl_get_cell_value(handle, l, c, &celula) != FREEXL_OK)
                danificada(fileName,
                           QStringLiteral("a célula da linha %1, coluna %2 não pôde ser lida").arg(l + 1).arg(c + 1));
            // Numbers, dates and times are shown through a format FreeXL does not give.
            QString texto;
            bool comoMostrado = false;
            switch (celula.type) {
            case FREEXL_CELL_INT:
                texto = Planilha::FormatNumber(celula.value.int_value, QString());
                break;
            case FREEXL_CELL_DOUBLE:
                texto = Planilha::FormatNumber(celula.value.double_value, QString());
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                texto = QString::fromUtf8(celula.value.text_value);
                comoMostrado = true;
                break;
            case FREEXL_CELL_TIME:
                texto = QString::fromUtf8(celula.value.text_value);
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
                texto = dataDoXls(celula.value.text_value, celula.type == FREEXL_CELL_DATETIME);
                break;
            default:
                comoMostrado = true;
                break;
            }
            planilha.SetCell(int(l) + 1, int(c) + 1, texto, comoMostrado);
        }
}

} // namespace

QString Planilha::BuiltInFormat(int id) {
    switch (id) {
    case 0:
        return QStringLiteral("General");
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 3:
        return QStringLiteral("#,##0");
    case 4:
        return QStringLiteral("#,##0.00");
    case 9:
        return QStringLiteral("0%");
    case 10:
        return QStringLiteral("0.00%");
    case 11:
        return QStringLiteral("0.00E+00");
    case 14:
    case 15:
    case 16:
    case 17:
        return QStringLiteral("dd/mm/yyyy");
    case 18:
        return QStringLiteral("h:mm AM/PM");
    case 19:
        return QStringLiteral("h:mm:ss AM/PM");
    case 20:
        return QStringLiteral("h:mm");
    case 21:
        return QStringLiteral("h:mm:ss");
    case 22:
        return QStringLiteral("dd/mm/yyyy hh:mm");
    case 37:
        return QStringLiteral("#,##0 ;(#,##0)");
    case 38:
        return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39:
        return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40:
        return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 45:
        return QStringLiteral("mm:ss");
    case 46:
        return QStringLiteral("[h]:mm:ss");
    case 47:
        return QStringLiteral("mm:ss.0");
    case 48:
        return QStringLiteral("##0.0E+0");
    case 49:
        return QStringLiteral("@");
    default:
        return {};
    }
}

QString Planilha::FormatNumber(double value, const QString& formatCode, bool date1904) {
    if (formatCode.isEmpty() || formatCode.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 ||
        !std::isfinite(value))
        return numeroGeral(value);
    const QStringList ss = secoes(formatCode);
    QString secao = ss[0];
    bool sinal = false;
    if (value < 0 && ss.size() >= 2 && !ss[1].isEmpty())
        secao = ss[1];
    else if (value == 0 && ss.size() >= 3)
        secao = ss[2];
    else if (value < 0)
        sinal = true;
    const std::vector<Token> ts = tokens(secao);
    bool soTexto = true;
    for (const Token& t : ts)
        if (t.kind != Token::Text && t.kind != Token::Literal)
            soTexto = false;
    if (ts.empty() || (soTexto && secao.contains(u'@')))
        return numeroGeral(value); // a text format shows the number as entered
    if (eData(ts)) {
        if (value < 0)
            return numeroGeral(value);
        return dataFormatada(value, ts, date1904);
    }
    const QString texto = numeroFormatado(std::fabs(value), ts);
    bool zero = true;
    for (QChar c : texto)
        if (c.isDigit() && c != u'0')
            zero = false;
    return sinal && !zero ? QStringLiteral("-") + texto : texto;
}

Planilha::Planilha(const QString& fileName) {
    QFile arquivo(fileName);
    if (!QFileInfo::exists(fileName) || QFileInfo(fileName).isDir())
        throw EPlanilha(QStringLiteral("O arquivo %1 não foi encontrado.").arg(nomeDoArquivo(fileName)));
    if (!arquivo.open(QIODevice::ReadOnly))
        throw EPlanilha(
            QStringLiteral("O arquivo %1 não pôde ser aberto: %2").arg(nomeDoArquivo(fileName), arquivo.errorString()));
    const QByteArray inicio = arquivo.read(8);
    arquivo.close();
    static const QByteArray zip("PK\x03\x04", 4);
    static const QByteArray ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (inicio.startsWith(zip))
        lerXlsx(fileName, *this);
    else if (inicio == ole)
        lerXls(fileName, *this);
    else
        naoEPlanilha(fileName);
}

void Planilha::SetCell(int row, int column, const QString& text, bool asShown) {
    if (row < 1 || column < 1 || text.isEmpty())
        return;
    if (asShown)
        m_notAsShown.erase(qint64(row) * 65536 + column);
    else
        m_notAsShown.insert(qint64(row) * 65536 + column);
    if (size_t(row) > m_rows.size())
        m_rows.resize(size_t(row));
    auto& linha = m_rows[size_t(row) - 1];
    if (size_t(column) > linha.size())
        linha.resize(size_t(column));
    linha[size_t(column) - 1] = text;
    m_rowCount = std::max(m_rowCount, row);
    m_columnCount = std::max(m_columnCount, column);
}

QString Planilha::Cell(int row, int column) const {
    if (row < 1 || column < 1 || size_t(row) > m_rows.size())
        return {};
    const auto& linha = m_rows[size_t(row) - 1];
    return size_t(column) <= linha.size() ? linha[size_t(column) - 1] : QString();
}

bool Planilha::AsShown(int row, int column) const {
    return !m_notAsShown.contains(qint64(row) * 65536 + column);
}

QString Planilha::CellName(int row, int column) {
    QString letras;
    for (int c = column; c > 0; c = (c - 1) / 26)
        letras.prepend(QChar(u'A' + (c - 1) % 26));
    return letras + QString::number(row);
}

} // namespace platform::system
