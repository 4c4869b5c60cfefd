/*
 * Reads one XML part in a single forward pass over bytes pulled in blocks from a FonteDeBytes, and
 * reports element starts, element ends and texts to a LeitorDeParte. It gives up as soon as it
 * meets anything outside the narrow form it accepts. Varredura keeps the unread bytes in m_dados
 * with a read position m_pos. executa hands each '<' to tag() and anything else to texto(); when a
 * token runs past the buffered bytes it calls carrega, which drops what was consumed, appends a
 * block and checks its UTF-8 before anything in it is parsed. Open elements and declared prefixes
 * are kept on stacks so end tags and prefixes can be checked, and attribute values are decoded
 * into one shared buffer that valor serves to the reader during its inicio call.
 */
#include "platform/system/VarreduraXml.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::system {

namespace {

// The state of one quick reading (see varreXml).
class Varredura final : private Atributos {
public:
    // Lida when the part ended with its root closed and no block refused, or when the reader asked
    // to stop; Desistiu otherwise.
    enum class Resultado { Lida, Desistiu };

    // Both are held by reference and used only while executa runs.
    Varredura(const FonteDeBytes& fonte, LeitorDeParte& leitor) : m_fonte(fonte), m_leitor(leitor) {}

    Resultado executa() {
        // A leading UTF-8 byte order mark is skipped before anything else is looked at.
        if (disponivel(3) && std::memcmp(dados(), "\xEF\xBB\xBF", 3) == 0)
            m_pos += 3;
        // Only "<?xml" followed by a blank is taken as the declaration. A part shorter than six
        // bytes skips this check, and so does one starting with, say, "<?xml-stylesheet", which
        // tag() later refuses as a processing instruction.
        if (disponivel(6) && std::memcmp(dados(), "<?xml", 5) == 0 && espaco(dados()[5]) && !declaracao())
            return Resultado::Desistiu;
        for (;;) {
            // Running out of data here is the normal end; the result then rests on the check after
            // the loop.
            if (m_pos >= m_dados.size() && !carrega())
                break;
            Passo passo;
            if (dados()[0] == '<') {
                passo = tag();
                // tag() answers Falta before it changes m_pos or any state, so after one more
                // block is loaded the same tag is parsed again from its '<'. A tag that the part
                // cuts off gives up.
                if (passo == Passo::Falta) {
                    if (!carrega())
                        return Resultado::Desistiu;
                    continue;
                }
            } else {
                const char* inicio = dados();
                const char* fim = m_dados.constData() + m_dados.size();
                // Only the bytes after the first m_procurado have not yet been searched, so a text
                // spread over many blocks is not scanned again from its start at each load.
                const auto* menor = static_cast<const char*>(
                    std::memchr(inicio + m_procurado, '<', size_t(fim - inicio - m_procurado)));
                if (!menor) {
                    const qsizetype visto = fim - inicio;
                    if (carrega()) {
                        // carrega removes exactly the consumed bytes before dados(), so the text
                        // still starts at dados() and the searched bytes keep their offsets. For
                        // example, 60000 buffered bytes with no '<' resume the search at offset
                        // 60000 of the larger buffer.
                        m_procurado = visto;
                        continue;
                    }
                    // the end of the part, which the text runs to; the buffer may have moved
                    inicio = dados();
                    // When carrega refuses a block it cuts the buffer back to what it held, so the
                    // text ends where the valid bytes end. The next turn of the loop then finds no
                    // more data and the reading ends as Desistiu through m_invalido.
                    menor = m_dados.constData() + m_dados.size();
                }
                // The next text search must start from its own beginning.
                m_procurado = 0;
                passo = texto(inicio, menor);
                m_pos = menor - m_dados.constData();
            }
            if (passo == Passo::Desiste)
                return Resultado::Desistiu;
            // A reader's request to stop counts as a complete reading; the bytes after it are not
            // checked.
            if (passo == Passo::Parou)
                return Resultado::Lida;
        }
        // An empty part, or one that ends with elements still open, never sets m_fechou and so
        // gives up.
        return m_fechou && !m_invalido ? Resultado::Lida : Resultado::Desistiu;
    }

private:
    // Ok means the token was taken, Falta that it runs past the buffered bytes, Desiste that the
    // reading gives up, and Parou that the reader asked to stop.
    enum class Passo { Ok, Falta, Desiste, Parou };

    // While a tag is parsed, inicio and tamanho locate the raw value in m_dados; after decoding
    // they locate the value in m_valores.
    struct Atributo {
        std::string nome;
        qsizetype inicio = 0, tamanho = 0;
    };

    // A carriage return is not a blank here, so one between tokens makes the reading give up.
    static bool espaco(char c) { return c == ' ' || c == '\t' || c == '\n'; }
    // Names must start with an ASCII letter or an underscore; any other first character gives up.
    static bool letraDeNome(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
    static bool caractereDeNome(char c) {
        return letraDeNome(c) || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':';
    }

    const char* dados() const { return m_dados.constData() + m_pos; }

    // One more block of the part after what is still to be read; false at its end. A block that is not UTF-8
    // is not taken, and the reading gives up at it: QXmlStreamReader refuses such a block before reading
    // anything in it.
    bool carrega() {
        // Removing the first m_pos bytes makes every pointer into m_dados stale, so callers keep
        // offsets or recompute from dados(). m_validado is shifted by the same amount.
        if (m_fimDosDados)
            return false;
        m_dados.remove(0, m_pos);
        m_validado -= m_pos;
        m_pos = 0;
        const qsizetype antes = m_dados.size();
        // The buffer grows by a whole block for the read, then shrinks to the count actually read.
        // A count of zero or less adds nothing and marks the end of the part.
        m_dados.resize(antes + BlocoXml);
        const qint64 n = m_fonte(m_dados.data() + antes, BlocoXml);
        m_dados.resize(antes + qsizetype(std::max<qint64>(n, 0)));
        if (n <= 0)
            m_fimDosDados = true;
        // Checking starts at m_validado, where a sequence cut short by the previous block begins.
        // At the end of the part, such a leftover incomplete sequence is refused as well.
        const char* validado = m_dados.constData() + m_validado;
        if (!utf8(validado, m_dados.constData() + m_dados.size()) ||
            (m_fimDosDados && validado != m_dados.constData() + m_dados.size())) {
            // The whole new block is dropped and both flags are set, so carrega answers false from
            // now on and executa ends with Desistiu.
            m_dados.resize(antes);
            m_fimDosDados = m_invalido = true;
            return false;
        }
        m_validado = validado - m_dados.constData();
        // At the end of the part the answer is false even though validation passed, because no
        // bytes were added.
        return n > 0;
    }

    // Checks the UTF-8 from p on, and leaves p at the end or at a sequence the end cuts short.
    static bool utf8(const char*& p, const char* fim) {
        // The second byte's range rules out overlong forms (after E0 it must be A0 or more, after
        // F0 it must be 90 or more). It also rules out surrogates (after ED at most 9F) and values
        // above U+10FFFF (after F4 at most 8F). Lead bytes C0, C1 and F5 to FF are refused
        // outright. For example, a buffer ending in "\xE2\x82" stops with p on E2 and answers
        // true.
        while (p < fim) {
            const auto b = static_cast<unsigned char>(*p);
            if (b < 0x80) {
                ++p;
                continue;
            }
            int mais;
            unsigned char menor = 0x80, maior = 0xBF; // the second byte's range
            if (b >= 0xC2 && b <= 0xDF) {
                mais = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                mais = 2;
                if (b == 0xE0)
                    menor = 0xA0;
                else if (b == 0xED)
                    maior = 0x9F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                mais = 3;
                if (b == 0xF0)
                    menor = 0x90;
                else if (b == 0xF4)
                    maior = 0x8F;
            } else {
                return false;
            }
            for (int i = 1; i <= mais; ++i) {
                if (p + i == fim)
                    return true; // cut short: the next block goes on with it
                const auto c = static_cast<unsigned char>(p[i]);
                if (i == 1 ? (c < menor || c > maior) : (c & 0xC0) != 0x80)
                    return false;
            }
            p += mais + 1;
        }
        return true;
    }

    // Loads blocks until n bytes lie past m_pos; false when the part ends first or a block is
    // refused.
    bool disponivel(qsizetype n) {
        while (m_dados.size() - m_pos < n)
            if (!carrega())
                return false;
        return true;
    }

    // <?xml version="1.0" encoding="UTF-8" standalone="yes"?>, the encoding and standalone optional.
    bool declaracao() {
        // The whole declaration up to "?>" is brought into the buffer. texto holds what lies
        // between "<?xml" and "?>", and m_pos moves past the declaration before its contents are
        // checked.
        qsizetype fim;
        while ((fim = m_dados.indexOf("?>", m_pos)) < 0)
            if (!carrega())
                return false;
        const QByteArray texto = m_dados.mid(m_pos + 5, fim - m_pos - 5);
        m_pos = fim + 2;
        static const char* const nomes[] = {"version", "encoding", "standalone"};
        qsizetype i = 0;
        int proximo = 0;
        bool primeiro = true;
        for (;;) {
            const qsizetype antes = i;
            while (i < texto.size() && espaco(texto[i]))
                ++i;
            // At the end, true only if at least one pseudo-attribute was read, so "<?xml ?>" is
            // refused.
            if (i == texto.size())
                return !primeiro;
            // Each pseudo-attribute needs a blank before it; the text starts with the blank that
            // executa checked after "<?xml".
            if (i == antes)
                return false;
            const qsizetype igual = texto.indexOf('=', i);
            if (igual < 0)
                return false;
            // trimmed lets blanks stand before the '='.
            const QByteArray nome = texto.mid(i, igual - i).trimmed();
            i = igual + 1;
            while (i < texto.size() && espaco(texto[i]))
                ++i;
            if (i == texto.size() || (texto[i] != '"' && texto[i] != '\''))
                return false;
            // The value closes at the next quote of the same kind that opened it.
            const qsizetype fecha = texto.indexOf(texto[i], i + 1);
            if (fecha < 0)
                return false;
            const QByteArray valor = texto.mid(i + 1, fecha - i - 1);
            i = fecha + 1;
            // Each lookup starts at proximo, so pseudo-attributes must come in the order version,
            // encoding, standalone. A repeat or one out of order matches nothing and is refused,
            // and the first one must be version. For example, 'version="1.0" standalone="yes"' is
            // accepted, but 'encoding="UTF-8"' alone is not.
            int qual = proximo;
            while (qual < 3 && nome != nomes[qual])
                ++qual;
            if (qual == 3 || (primeiro && qual != 0))
                return false;
            // The encoding is compared without regard to case, so "UTF-8" and "utf-8" are both
            // accepted.
            if ((qual == 0 && valor != "1.0") || (qual == 1 && valor.toLower() != "utf-8") ||
                (qual == 2 && valor != "yes" && valor != "no"))
                return false;
            proximo = qual + 1;
            primeiro = false;
        }
    }

    // A name at p: its end, and where the prefix ends (-1 without one).
    Passo nome(const char*& p, const char* fim, qsizetype& doisPontos) const {
        // Answers Falta when the name reaches the end of the buffer, since the next block could
        // continue it. At most one colon is allowed, and it must be followed by a letter;
        // doisPontos is its offset from the name's start, for example 1 for "x:row".
        const char* inicio = p;
        doisPontos = -1;
        if (p == fim)
            return Passo::Falta;
        if (!letraDeNome(*p))
            return Passo::Desiste;
        for (++p; p < fim && caractereDeNome(*p); ++p) {
            if (*p != ':')
                continue;
            if (doisPontos >= 0 || p + 1 == fim || !letraDeNome(p[1]))
                return p + 1 == fim ? Passo::Falta : Passo::Desiste;
            doisPontos = p - inicio;
        }
        if (p == fim)
            return Passo::Falta;
        // A byte of 0x80 or more right after a name could belong to it under XML rules, so the
        // reading gives up rather than decide.
        if (static_cast<unsigned char>(*p) >= 0x80)
            return Passo::Desiste;
        return Passo::Ok;
    }

    bool declarado(std::string_view prefixo) const {
        // The xml prefix counts as bound without a declaration.
        if (prefixo == "xml")
            return true;
        // Declarations are searched newest first. Only presence matters, because prefixes are not
        // tied to namespace names here.
        for (auto it = m_prefixos.rbegin(); it != m_prefixos.rend(); ++it)
            if (it->first == prefixo)
                return true;
        return false;
    }

    void saiDoNivel() {
        // saiDoNivel is called right after a pop, when m_pilha.size() equals the level of the
        // element just closed, so exactly the prefixes that element declared are dropped.
        while (!m_prefixos.empty() && m_prefixos.back().second >= m_pilha.size())
            m_prefixos.pop_back();
    }

    // The local name of a qualified one, as QXmlStreamReader gives it.
    QStringView local(std::string_view qualificado, qsizetype doisPontos) {
        // Name bytes are ASCII, so each one is widened to one UTF-16 unit. The view points into
        // m_nome and holds only until the next call. For example, "x:row" with doisPontos 1 gives
        // "row", and "row" with -1 also gives "row".
        m_nome.clear();
        for (size_t i = size_t(doisPontos + 1); i < qualificado.size(); ++i)
            m_nome.push_back(char16_t(qualificado[i]));
        return QStringView(m_nome.data(), qsizetype(m_nome.size()));
    }

    Passo tag() {
        // Every Falta is answered while only reading, before m_pos, m_pilha or m_prefixos change;
        // this lets executa parse the same tag again after a load.
        const char* const inicio = dados();
        const char* const fim = m_dados.constData() + m_dados.size();
        const char* p = inicio + 1;
        if (p == fim)
            return Passo::Falta;
        // Comments, CDATA, DOCTYPE and processing instructions after the declaration all start
        // this way and give up.
        if (*p == '!' || *p == '?')
            return Passo::Desiste;
        const bool deFim = *p == '/';
        if (deFim)
            ++p;
        const char* const comecoDoNome = p;
        qsizetype doisPontos = -1;
        if (const Passo passo = nome(p, fim, doisPontos); passo != Passo::Ok)
            return passo;
        const std::string_view qualificado(comecoDoNome, size_t(p - comecoDoNome));

        if (deFim) {
            while (p < fim && espaco(*p))
                ++p;
            if (p == fim)
                return Passo::Falta;
            // An end tag must name the innermost open element by the same qualified name; blanks
            // may stand before its '>'.
            if (*p != '>' || m_pilha.empty() || m_pilha.back() != qualificado)
                return Passo::Desiste;
            m_pos = p + 1 - m_dados.constData();
            const QStringView nomeLocal = local(qualificado, doisPontos);
            m_pilha.pop_back();
            saiDoNivel();
            // After the root closes, only blanks may follow (see texto), and any start tag gives
            // up.
            if (m_pilha.empty())
                m_fechou = true;
            return m_leitor.fim(nomeLocal) ? Passo::Ok : Passo::Parou;
        }

        if (m_fechou)
            return Passo::Desiste; // a second root
        m_atributos.clear();
        bool vazio = false;
        for (;;) {
            const char* antes = p;
            while (p < fim && espaco(*p))
                ++p;
            if (p == fim)
                return Passo::Falta;
            if (*p == '>') {
                ++p;
                break;
            }
            if (*p == '/') {
                if (p + 1 == fim)
                    return Passo::Falta;
                if (p[1] != '>')
                    return Passo::Desiste;
                p += 2;
                vazio = true;
                break;
            }
            // Each attribute needs a blank before it. In <c r="A1"t="s">, the t follows the quote
            // directly, so the reading gives up.
            if (p == antes)
                return Passo::Desiste;
            const char* comeco = p;
            qsizetype pontos = -1;
            if (const Passo passo = nome(p, fim, pontos); passo != Passo::Ok)
                return passo;
            Atributo a;
            a.nome.assign(comeco, size_t(p - comeco));
            while (p < fim && espaco(*p))
                ++p;
            if (p == fim)
                return Passo::Falta;
            if (*p++ != '=')
                return Passo::Desiste;
            while (p < fim && espaco(*p))
                ++p;
            if (p == fim)
                return Passo::Falta;
            const char aspas = *p;
            if (aspas != '"' && aspas != '\'')
                return Passo::Desiste;
            const char* valor = ++p;
            // Tabs and line breaks in a value are turned into blanks by the XML rules: the slow reading does it.
            for (; p < fim && *p != aspas; ++p)
                if (*p == '<' || static_cast<unsigned char>(*p) < 0x20)
                    return Passo::Desiste;
            if (p == fim)
                return Passo::Falta;
            // Only offsets are stored here; the value is decoded once the whole tag is known to be
            // in the buffer.
            a.inicio = valor - m_dados.constData();
            a.tamanho = p - valor;
            ++p;
            m_atributos.push_back(std::move(a));
        }

        // Namespace declarations, repeated attributes, prefixes that were never declared.
        const size_t nivel = m_pilha.size();
        for (size_t i = 0; i < m_atributos.size(); ++i) {
            const std::string& n = m_atributos[i].nome;
            // Two attributes give up when their qualified names match, or when both are prefixed
            // and share a local part, as a:x and b:x do, whatever their prefixes are bound to.
            for (size_t j = 0; j < i; ++j) {
                const std::string& o = m_atributos[j].nome;
                if (o == n)
                    return Passo::Desiste;
                const size_t pn = n.find(':'), po = o.find(':');
                if (pn != std::string::npos && po != std::string::npos && n.substr(pn) == o.substr(po))
                    return Passo::Desiste;
            }
            if (n.rfind("xmlns:", 0) == 0) {
                const std::string prefixo = n.substr(6);
                // An empty declaration value gives up, as do the reserved prefixes xml and xmlns.
                if (m_atributos[i].tamanho == 0 || prefixo == "xml" || prefixo == "xmlns")
                    return Passo::Desiste;
                // Declarations are recorded before the element's own prefix is checked, so <x:a
                // xmlns:x="..."> is accepted.
                m_prefixos.emplace_back(prefixo, nivel);
            }
        }
        // An element named xmlns gives up, as does one with the xmlns prefix or with a prefix that
        // no open element declared.
        if (qualificado == "xmlns" || (doisPontos >= 0 && (qualificado.substr(0, size_t(doisPontos)) == "xmlns" ||
                                                           !declarado(qualificado.substr(0, size_t(doisPontos))))))
            return Passo::Desiste;
        m_valores.clear();
        for (Atributo& a : m_atributos) {
            const size_t pontos = a.nome.find(':');
            // Attributes prefixed xmlns are the declarations handled above; any other prefix must
            // be declared.
            if (pontos != std::string::npos && a.nome.compare(0, pontos, "xmlns") != 0 &&
                !declarado(std::string_view(a.nome).substr(0, pontos)))
                return Passo::Desiste;
            const char* valor = m_dados.constData() + a.inicio;
            // From here on, inicio and tamanho index m_valores instead of m_dados; all values of
            // the tag sit back to back in it.
            a.inicio = qsizetype(m_valores.size());
            if (!decodifica(valor, valor + a.tamanho, m_valores, true))
                return Passo::Desiste;
            a.tamanho = qsizetype(m_valores.size()) - a.inicio;
        }

        m_pos = p - m_dados.constData();
        m_pilha.emplace_back(qualificado);
        const QStringView nomeLocal = local(qualificado, doisPontos);
        // The reader sees this object as Atributos. The views that valor answers point into
        // m_valores, which the next start tag clears.
        if (!m_leitor.inicio(nomeLocal, *this))
            return Passo::Parou;
        if (!vazio)
            return Passo::Ok;
        m_pilha.pop_back();
        saiDoNivel();
        if (m_pilha.empty())
            m_fechou = true;
        return m_leitor.fim(nomeLocal) ? Passo::Ok : Passo::Parou;
    }

    Passo texto(const char* inicio, const char* fim) {
        // Outside the root element, only blanks are allowed.
        if (m_pilha.empty()) {
            // before or after the root only blanks
            for (const char* p = inicio; p < fim; ++p)
                if (!espaco(*p))
                    return Passo::Desiste;
            return Passo::Ok;
        }
        // The sequence "]]>" may not appear in text content.
        if (std::string_view(inicio, size_t(fim - inicio)).find("]]>") != std::string_view::npos)
            return Passo::Desiste;
        m_texto.clear();
        // The whole run between two tags is decoded at once, so entity references and UTF-8
        // sequences stay whole across block ends.
        if (!decodifica(inicio, fim, m_texto, false))
            return Passo::Desiste;
        if (!m_texto.empty())
            m_leitor.texto(QStringView(m_texto.data(), qsizetype(m_texto.size())));
        return Passo::Ok;
    }

    static bool caractereValido(char32_t c) {
        // Accepts tab, line feed, printable ASCII and the rest of the XML character range from
        // 0xA0 on. Carriage return, 0x7F to 0x9F, surrogates, U+FFFE and U+FFFF answer false.
        return c == 0x9 || c == 0xA || (c >= 0x20 && c < 0x80) || (c >= 0xA0 && c <= 0xD7FF) ||
               (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    }

    static void poe(char32_t c, std::u16string& saida) {
        // Code points above U+FFFF become a surrogate pair: U+1F600 gives 0xD800 + 0x3D = 0xD83D,
        // then 0xDC00 + 0x200 = 0xDE00.
        if (c < 0x10000) {
            saida.push_back(char16_t(c));
        } else {
            saida.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            saida.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }

    // UTF-8 with entities as UTF-16; false on what the quick reading does not take (in an attribute, also a
    // tab or a line break given by reference).
    static bool decodifica(const char* p, const char* fim, std::u16string& saida, bool atributo) {
        // Printable ASCII other than '&' is copied as it is. References and UTF-8 sequences are
        // decoded to a code point that must pass caractereValido. Output is appended, so callers
        // clear the buffer or note where their value starts.
        while (p < fim) {
            const auto b = static_cast<unsigned char>(*p);
            if (b >= 0x20 && b < 0x80 && b != '&') {
                saida.push_back(char16_t(b));
                ++p;
                continue;
            }
            char32_t c = 0;
            if (b == '&') {
                // A reference runs to the first ';' within the range, and gives up without one.
                // Anything other than the five named entities and character references also gives
                // up.
                const auto* pv = static_cast<const char*>(std::memchr(p, ';', size_t(fim - p)));
                if (!pv)
                    return false;
                const std::string_view ref(p + 1, size_t(pv - p - 1));
                if (ref == "amp")
                    c = '&';
                else if (ref == "lt")
                    c = '<';
                else if (ref == "gt")
                    c = '>';
                else if (ref == "quot")
                    c = '"';
                else if (ref == "apos")
                    c = '\'';
                else if (ref.size() >= 2 && ref[0] == '#') {
                    // Only a lowercase x marks hexadecimal: "&#x41;" gives 'A', while in "&#X41;"
                    // the X is read as a decimal digit and gives up.
                    const bool hexa = ref[1] == 'x';
                    const std::string_view digitos = ref.substr(hexa ? 2 : 1);
                    if (digitos.empty())
                        return false;
                    for (char d : digitos) {
                        int v;
                        if (d >= '0' && d <= '9')
                            v = d - '0';
                        else if (hexa && d >= 'a' && d <= 'f')
                            v = d - 'a' + 10;
                        else if (hexa && d >= 'A' && d <= 'F')
                            v = d - 'A' + 10;
                        else
                            return false;
                        c = c * (hexa ? 16 : 10) + char32_t(v);
                        // The limit is checked after each digit, so c never exceeds 0x10FFFF * 16
                        // + 15 and cannot wrap.
                        if (c > 0x10FFFF)
                            return false;
                    }
                } else {
                    return false;
                }
                // In attributes, even a referenced tab or line feed such as "&#10;" gives up; in
                // text they pass.
                if (atributo && c < 0x20)
                    return false;
                p = pv + 1;
            } else if (b < 0x80) {
                c = b; // a control character: checked below
                ++p;
            } else {
                int mais;
                char32_t minimo;
                if (b >= 0xC2 && b <= 0xDF) {
                    mais = 1;
                    c = b & 0x1F;
                    minimo = 0x80;
                } else if (b >= 0xE0 && b <= 0xEF) {
                    mais = 2;
                    c = b & 0x0F;
                    minimo = 0x800;
                } else if (b >= 0xF0 && b <= 0xF4) {
                    mais = 3;
                    c = b & 0x07;
                    minimo = 0x10000;
                } else {
                    return false;
                }
                // The whole sequence must lie inside the range.
                if (fim - p <= mais)
                    return false;
                for (int i = 1; i <= mais; ++i) {
                    const auto cont = static_cast<unsigned char>(p[i]);
                    if ((cont & 0xC0) != 0x80)
                        return false;
                    c = (c << 6) | (cont & 0x3F);
                }
                // E0 80 80 decodes to 0, which is below 0x800, and gives up as overlong; a decoded
                // surrogate gives up too.
                if (c < minimo || (c >= 0xD800 && c <= 0xDFFF))
                    return false;
                p += mais + 1;
            }
            if (!caractereValido(c))
                return false;
            poe(c, saida);
        }
        return true;
    }

    QStringView valor(QLatin1StringView nome) const override {
        // The name is compared byte for byte with the qualified name as written. A namespace
        // declaration (xmlns or xmlns:...) answers an empty view, like a missing attribute, while
        // a name such as xmlnsfoo is an ordinary attribute.
        for (const Atributo& a : m_atributos)
            if (std::string_view(a.nome) == std::string_view(nome.data(), size_t(nome.size())))
                return a.nome.rfind("xmlns", 0) == 0 && (a.nome.size() == 5 || a.nome[5] == ':')
                           ? QStringView()
                           : QStringView(m_valores.data() + a.inicio, a.tamanho);
        return {};
    }

    const FonteDeBytes& m_fonte;
    LeitorDeParte& m_leitor;
    // Holds the bytes from the last load on; m_pos is the read position in it.
    QByteArray m_dados;
    qsizetype m_pos = 0;
    // Where the bytes not yet checked as UTF-8 start; a block that was not.
    qsizetype m_validado = 0;
    bool m_invalido = false;
    // How much of a text at m_pos was already searched for its end.
    qsizetype m_procurado = 0;
    // Set at the end of the source or on a refused block; from then on, carrega answers false.
    bool m_fimDosDados = false;
    // The root element was closed.
    bool m_fechou = false;
    // The qualified names of the open elements, and the prefixes declared with the level of their element.
    std::vector<std::string> m_pilha;
    // Each prefix is paired with the depth m_pilha had when its declaring element was pushed.
    std::vector<std::pair<std::string, size_t>> m_prefixos;
    std::vector<Atributo> m_atributos;
    // Holds the decoded values of the current start tag's attributes, back to back.
    std::u16string m_valores;
    std::u16string m_texto;
    // Holds the local name last handed to the reader; it is reused on each call.
    std::u16string m_nome;
};

} // namespace

ResultadoDaVarredura varreXml(const FonteDeBytes& fonte, LeitorDeParte& leitor) {
    // Maps the internal result onto the public enum.
    return Varredura(fonte, leitor).executa() == Varredura::Resultado::Lida ? ResultadoDaVarredura::Lida
                                                                            : ResultadoDaVarredura::Desistiu;
}

} // namespace platform::system
