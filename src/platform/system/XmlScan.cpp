/*
 * Reads one XML part in a single forward pass and hands its elements and texts to the
 * XmlPartReader as it goes, taking one XmlChunkSize block at a time from the ByteSource. run loops
 * over the held bytes in m_data from m_pos, sending each '<' to tag and everything else to text.
 * When a tag runs past what is held, tag answers NeedMore, run loads another block, and the tag is
 * parsed again from its start; anything the quick reading does not take answers GiveUp. loadMore
 * drops consumed bytes and checks each new block as UTF-8 before the block is parsed. tag and
 * leaveLevel share the stacks of open elements and declared prefixes, and decode writes values and
 * texts as UTF-16 into scratch buffers whose views the reader may use only during its call.
 */
#include "platform/system/XmlScan.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::system {

namespace {

// The state of one quick reading (see scanXml).
class XmlScanner final : private XmlAttributes {
public:
    // Holds the source and the reader by reference, so both must outlive the scanner; scanXml
    // keeps it only for one run.
    XmlScanner(const ByteSource& source, XmlPartReader& reader) : m_source(source), m_reader(reader) {}

    // Answers Read when the reader stopped the reading, or when the part ended after its root
    // closed with every block valid UTF-8. Otherwise it answers GaveUp, and that includes an empty
    // part or one with no root.
    ScanResult run() {
        // A UTF-8 byte-order mark is skipped; since available loads blocks through loadMore, they
        // are checked as well.
        if (available(3) && std::memcmp(current(), "\xEF\xBB\xBF", 3) == 0)
            m_pos += 3;
        // The declaration is read only when "<?xml" is followed by a blank; any other "<?" falls
        // through to tag, which gives up on it.
        if (available(6) && std::memcmp(current(), "<?xml", 5) == 0 && isSpace(current()[5]) && !readDeclaration())
            return ScanResult::GaveUp;
        for (;;) {
            // At the end of the held bytes: load on, and end the loop when the part is over or a
            // block failed the UTF-8 check.
            if (m_pos >= m_data.size() && !loadMore())
                break;
            Step step;
            if (current()[0] == '<') {
                step = tag();
                // A tag cut by the end of the buffer is parsed again from its '<' after one more
                // block. It is given up once more than XmlMaxTokenBytes are held, or when the part
                // has ended.
                if (step == Step::NeedMore) {
                    if (m_data.size() - m_pos > XmlMaxTokenBytes || !loadMore())
                        return ScanResult::GaveUp;
                    continue;
                }
            } else {
                const char* begin = current();
                const char* end = m_data.constData() + m_data.size();
                // The search skips the m_searched bytes already searched in an earlier round, so a
                // long text is not searched again block after block.
                const auto* tagStart =
                    static_cast<const char*>(std::memchr(begin + m_searched, '<', size_t(end - begin - m_searched)));
                // With a block or more held and no '<', the text goes out now, up to the checked
                // UTF-8 less what endOfPiece keeps back; the rest waits for the next round.
                if (!tagStart && end - begin >= XmlChunkSize) {
                    // A long text goes in pieces: what is held of it stays about one block.
                    const char* pieceEnd = endOfPiece(begin, std::max(end - 4, m_data.constData() + m_validated));
                    m_searched = 0;
                    step = text(begin, pieceEnd);
                    m_pos = pieceEnd - m_data.constData();
                    if (step == Step::GiveUp)
                        return ScanResult::GaveUp;
                    continue;
                }
                if (!tagStart) {
                    const qsizetype seen = end - begin;
                    // Less than a block held: load on and search from where this round stopped.
                    // loadMore moved the text to offset 0, so seen is also its length there.
                    if (loadMore()) {
                        m_searched = seen;
                        continue;
                    }
                    // the end of the part, which the text runs to; the buffer may have moved
                    begin = current();
                    tagStart = m_data.constData() + m_data.size();
                }
                m_searched = 0;
                step = text(begin, tagStart);
                m_pos = tagStart - m_data.constData();
            }
            if (step == Step::GiveUp)
                return ScanResult::GaveUp;
            if (step == Step::Stopped)
                return ScanResult::Read;
        }
        // Reached only when the part ended; a root never closed, or a refused last block, gives up
        // even though the reader already took what came before.
        return m_rootClosed && !m_invalid ? ScanResult::Read : ScanResult::GaveUp;
    }

private:
    // Ok: the token was taken; NeedMore: it runs past the held bytes; GiveUp: the quick reading
    // does not take it; Stopped: the reader answered false.
    enum class Step { Ok, NeedMore, GiveUp, Stopped };

    // begin and length first locate the raw value in m_data; once the value is decoded, they
    // locate it in m_values.
    struct Attribute {
        std::string name;
        qsizetype begin = 0, length = 0;
    };

    // '\r' is not a blank here, so a carriage return in a tag or between tags gives up; in a text,
    // isXmlChar refuses it.
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }
    // Names are ASCII only; readName gives up on a byte of 0x80 or more right after a name.
    static bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
    static bool isNameChar(char c) {
        return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':';
    }

    const char* current() const { return m_data.constData() + m_pos; }

    // One more block of the part after what is still to be read; false at its end. A block that is not UTF-8
    // is not taken, and the reading gives up at it: QXmlStreamReader refuses such a block before reading
    // anything in it.
    bool loadMore() {
        // Once the part ended or a block was refused, nothing more is read.
        if (m_atEnd)
            return false;
        // Dropping the consumed bytes keeps m_data to the unfinished token plus one block.
        // m_validated moves with them because it is an offset into m_data.
        m_data.remove(0, m_pos);
        m_validated -= m_pos;
        m_pos = 0;
        const qsizetype before = m_data.size();
        m_data.resize(before + XmlChunkSize);
        const qint64 n = m_source(m_data.data() + before, XmlChunkSize);
        // A negative answer from the source counts as the end, with nothing taken.
        m_data.resize(before + qsizetype(std::max<qint64>(n, 0)));
        if (n <= 0)
            m_atEnd = true;
        const char* validated = m_data.constData() + m_validated;
        // Checking resumes at a sequence the last block cut short. At the part's end such a
        // leftover can never be finished, so it too refuses the block.
        if (!isUtf8(validated, m_data.constData() + m_data.size()) ||
            (m_atEnd && validated != m_data.constData() + m_data.size())) {
            // The refused block is dropped whole and never parsed; m_invalid later turns the run's
            // answer into GaveUp.
            m_data.resize(before);
            m_atEnd = m_invalid = true;
            return false;
        }
        m_validated = validated - m_data.constData();
        return n > 0;
    }

    // Checks the UTF-8 from p on, and leaves p at the end or at a sequence the end cuts short.
    static bool isUtf8(const char*& p, const char* end) {
        while (p < end) {
            const auto b = static_cast<unsigned char>(*p);
            if (b < 0x80) {
                ++p;
                continue;
            }
            int more;
            // The second byte's bounds reject overlong forms, surrogates and code points past
            // U+10FFFF. E0 needs A0–BF, and ED takes only 80–9F (ED A0 80 would be U+D800). F0
            // needs 90–BF, and F4 takes only 80–8F.
            unsigned char low = 0x80, high = 0xBF; // the second byte's range
            if (b >= 0xC2 && b <= 0xDF) {
                more = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                more = 2;
                if (b == 0xE0)
                    low = 0xA0;
                else if (b == 0xED)
                    high = 0x9F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                more = 3;
                if (b == 0xF0)
                    low = 0x90;
                else if (b == 0xF4)
                    high = 0x8F;
            } else {
                // Bytes 80–BF (a stray continuation), C0–C1 (overlong leads) and F5–FF cannot
                // start a sequence.
                return false;
            }
            for (int i = 1; i <= more; ++i) {
                if (p + i == end)
                    return true; // cut short: the next block goes on with it
                const auto c = static_cast<unsigned char>(p[i]);
                if (i == 1 ? (c < low || c > high) : (c & 0xC0) != 0x80)
                    return false;
            }
            p += more + 1;
        }
        return true;
    }

    // Where a piece of a long text from begin may end, at most at end (where the checked UTF-8 ends, so that no
    // character is cut): before a reference that the piece would cut, and before the last "]]" it ends with, so
    // that the next piece sees a "]]>" whole.
    static const char* endOfPiece(const char* begin, const char* end) {
        const char* cut = end;
        // Looks back at most 12 bytes. A ';' met first means the last reference is whole; an '&'
        // met first means it is cut, and the piece ends before it.
        for (const char* p = end; p > begin && end - p < 12;) {
            --p;
            if (*p == ';')
                break;
            if (*p == '&') {
                cut = p;
                break;
            }
        }
        // Example: a piece ending "a]]" is cut to end at "a", so that if a '>' follows, the next
        // piece holds "]]>" whole and text refuses it.
        for (int kept = 0; kept < 2 && cut > begin && cut[-1] == ']'; ++kept)
            --cut;
        // A piece that would be empty runs to end instead, so run always moves forward.
        return cut > begin ? cut : end;
    }

    // Loads until n bytes stand after m_pos; false when the part ends first.
    bool available(qsizetype n) {
        while (m_data.size() - m_pos < n)
            if (!loadMore())
                return false;
        return true;
    }

    // <?xml version="1.0" encoding="UTF-8" standalone="yes"?>, the encoding and standalone optional.
    bool readDeclaration() {
        qsizetype end;
        // The declaration must close within XmlMaxTokenBytes of held bytes.
        while ((end = m_data.indexOf("?>", m_pos)) < 0)
            if (m_data.size() - m_pos > XmlMaxTokenBytes || !loadMore())
                return false;
        // text is what stands between "<?xml" and "?>". m_pos passes it whatever the outcome,
        // since a false answer ends the run.
        const QByteArray text = m_data.mid(m_pos + 5, end - m_pos - 5);
        m_pos = end + 2;
        static const char* const names[] = {"version", "encoding", "standalone"};
        qsizetype i = 0;
        int next = 0;
        bool first = true;
        // Each pseudo-attribute must follow a blank, and version must come first. The search for a
        // name starts after the last one matched, so names follow the order of names, each at most
        // once.
        for (;;) {
            const qsizetype before = i;
            while (i < text.size() && isSpace(text[i]))
                ++i;
            // At the end, the declaration is taken only if at least a version was read.
            if (i == text.size())
                return !first;
            if (i == before)
                return false;
            const qsizetype equals = text.indexOf('=', i);
            if (equals < 0)
                return false;
            const QByteArray name = text.mid(i, equals - i).trimmed();
            i = equals + 1;
            while (i < text.size() && isSpace(text[i]))
                ++i;
            if (i == text.size() || (text[i] != '"' && text[i] != '\''))
                return false;
            const qsizetype closingQuote = text.indexOf(text[i], i + 1);
            if (closingQuote < 0)
                return false;
            const QByteArray value = text.mid(i + 1, closingQuote - i - 1);
            i = closingQuote + 1;
            int which = next;
            while (which < 3 && name != names[which])
                ++which;
            if (which == 3 || (first && which != 0))
                return false;
            // Example: encoding="UTF-8" passes through toLower, while version="1.1" or
            // standalone="true" gives up.
            if ((which == 0 && value != "1.0") || (which == 1 && value.toLower() != "utf-8") ||
                (which == 2 && value != "yes" && value != "no"))
                return false;
            next = which + 1;
            first = false;
        }
    }

    // A name at p: its end, and where the prefix ends (-1 without one).
    Step readName(const char*& p, const char* end, qsizetype& colon) const {
        const char* begin = p;
        colon = -1;
        if (p == end)
            return Step::NeedMore;
        if (!isNameStart(*p))
            return Step::GiveUp;
        for (++p; p < end && isNameChar(*p); ++p) {
            if (*p != ':')
                continue;
            // A second colon, or a colon not followed by a name start, gives up. A colon as the
            // last held byte waits for more, since the next byte decides.
            if (colon >= 0 || p + 1 == end || !isNameStart(p[1]))
                return p + 1 == end ? Step::NeedMore : Step::GiveUp;
            colon = p - begin;
        }
        // A name that runs to the end of the held bytes may go on in the next block.
        if (p == end)
            return Step::NeedMore;
        // A non-ASCII byte after the name would belong to it for an XML parser, so the reading
        // gives up rather than cut the name short.
        if (static_cast<unsigned char>(*p) >= 0x80)
            return Step::GiveUp;
        return Step::Ok;
    }

    // The prefix xml is bound by XML itself; any other prefix must have been declared on an open
    // element.
    bool isDeclared(std::string_view prefix) const {
        if (prefix == "xml")
            return true;
        for (auto it = m_prefixes.rbegin(); it != m_prefixes.rend(); ++it)
            if (it->first == prefix)
                return true;
        return false;
    }

    // A prefix is stored with the count of elements open before its element. After a close the
    // stack is back to that count, and every prefix of that level or deeper goes. Example: xmlns:x
    // on the root is stored at level 0 and dropped when the root closes.
    void leaveLevel() {
        while (!m_prefixes.empty() && m_prefixes.back().second >= m_openElements.size())
            m_prefixes.pop_back();
    }

    // The local name of a qualified one, as QXmlStreamReader gives it.
    QStringView localName(std::string_view qualified, qsizetype colon) {
        // The view points into m_localName and holds only until the next call; the bytes are
        // ASCII, so each widens to one UTF-16 unit.
        m_localName.clear();
        for (size_t i = size_t(colon + 1); i < qualified.size(); ++i)
            m_localName.push_back(char16_t(qualified[i]));
        return QStringView(m_localName.data(), qsizetype(m_localName.size()));
    }

    // m_pos does not move until the tag is whole, so a NeedMore answer leaves the tag to be parsed
    // again from its '<'.
    Step tag() {
        const char* const begin = current();
        const char* const end = m_data.constData() + m_data.size();
        const char* p = begin + 1;
        if (p == end)
            return Step::NeedMore;
        // Comments, CDATA, DOCTYPE and processing instructions past the declaration all give up
        // here.
        if (*p == '!' || *p == '?')
            return Step::GiveUp;
        const bool isEndTag = *p == '/';
        if (isEndTag)
            ++p;
        const char* const nameStart = p;
        qsizetype colon = -1;
        if (const Step step = readName(p, end, colon); step != Step::Ok)
            return step;
        const std::string_view qualified(nameStart, size_t(p - nameStart));

        if (isEndTag) {
            while (p < end && isSpace(*p))
                ++p;
            if (p == end)
                return Step::NeedMore;
            // An end tag must repeat the innermost open element's qualified name byte for byte;
            // one with nothing open gives up.
            if (*p != '>' || m_openElements.empty() || m_openElements.back() != qualified)
                return Step::GiveUp;
            m_pos = p + 1 - m_data.constData();
            const QStringView local = localName(qualified, colon);
            m_openElements.pop_back();
            leaveLevel();
            // Closing the last open element closes the root; any start tag after it gives up as a
            // second root.
            if (m_openElements.empty())
                m_rootClosed = true;
            return m_reader.endElement(local) ? Step::Ok : Step::Stopped;
        }

        if (m_rootClosed)
            return Step::GiveUp; // a second root
        m_attributes.clear();
        bool selfClosing = false;
        for (;;) {
            const char* before = p;
            while (p < end && isSpace(*p))
                ++p;
            if (p == end)
                return Step::NeedMore;
            if (*p == '>') {
                ++p;
                break;
            }
            if (*p == '/') {
                if (p + 1 == end)
                    return Step::NeedMore;
                if (p[1] != '>')
                    return Step::GiveUp;
                p += 2;
                selfClosing = true;
                break;
            }
            // Each attribute must follow a blank, so <a x="1"y="2"> gives up.
            if (p == before)
                return Step::GiveUp;
            const char* attributeStart = p;
            qsizetype attributeColon = -1;
            if (const Step step = readName(p, end, attributeColon); step != Step::Ok)
                return step;
            Attribute a;
            a.name.assign(attributeStart, size_t(p - attributeStart));
            while (p < end && isSpace(*p))
                ++p;
            if (p == end)
                return Step::NeedMore;
            if (*p++ != '=')
                return Step::GiveUp;
            while (p < end && isSpace(*p))
                ++p;
            if (p == end)
                return Step::NeedMore;
            const char quote = *p;
            if (quote != '"' && quote != '\'')
                return Step::GiveUp;
            const char* value = ++p;
            // Tabs and line breaks in a value are turned into blanks by the XML rules: the slow reading does it.
            for (; p < end && *p != quote; ++p)
                if (*p == '<' || static_cast<unsigned char>(*p) < 0x20)
                    return Step::GiveUp;
            if (p == end)
                return Step::NeedMore;
            // The value is kept as an offset into m_data and is decoded only once the whole tag is
            // held.
            a.begin = value - m_data.constData();
            a.length = p - value;
            ++p;
            m_attributes.push_back(std::move(a));
        }

        // Namespace declarations, repeated attributes, prefixes that were never declared.
        const size_t level = m_openElements.size();
        // The same name twice gives up. So do two prefixed names with the same local part (p:a and
        // q:a), because the two prefixes may name one namespace.
        for (size_t i = 0; i < m_attributes.size(); ++i) {
            const std::string& n = m_attributes[i].name;
            for (size_t j = 0; j < i; ++j) {
                const std::string& o = m_attributes[j].name;
                if (o == n)
                    return Step::GiveUp;
                const size_t pn = n.find(':'), po = o.find(':');
                if (pn != std::string::npos && po != std::string::npos && n.substr(pn) == o.substr(po))
                    return Step::GiveUp;
            }
            // Prefixes are registered only after the whole tag is held, so a tag parsed again
            // never registers them twice. They are in place before the element's own prefix is
            // checked, so an element may use a prefix it declares. An empty xmlns:p, or a binding
            // of xml or xmlns, gives up.
            if (n.rfind("xmlns:", 0) == 0) {
                const std::string prefix = n.substr(6);
                if (m_attributes[i].length == 0 || prefix == "xml" || prefix == "xmlns")
                    return Step::GiveUp;
                m_prefixes.emplace_back(prefix, level);
            }
        }
        // An element named xmlns, or one with the prefix xmlns or an undeclared prefix, gives up.
        if (qualified == "xmlns" || (colon >= 0 && (qualified.substr(0, size_t(colon)) == "xmlns" ||
                                                    !isDeclared(qualified.substr(0, size_t(colon))))))
            return Step::GiveUp;
        m_values.clear();
        for (Attribute& a : m_attributes) {
            const size_t attributeColon = a.name.find(':');
            // Namespace declarations are exempt from the prefix check.
            if (attributeColon != std::string::npos && a.name.compare(0, attributeColon, "xmlns") != 0 &&
                !isDeclared(std::string_view(a.name).substr(0, attributeColon)))
                return Step::GiveUp;
            const char* value = m_data.constData() + a.begin;
            // From here on, a.begin and a.length locate the decoded value in m_values, which
            // value() reads.
            a.begin = qsizetype(m_values.size());
            if (!decode(value, value + a.length, m_values, true))
                return Step::GiveUp;
            a.length = qsizetype(m_values.size()) - a.begin;
        }

        m_pos = p - m_data.constData();
        // The element is pushed before startElement, so it is open during that call; its name is
        // copied because m_data moves on later loads.
        m_openElements.emplace_back(qualified);
        const QStringView local = localName(qualified, colon);
        if (!m_reader.startElement(local, *this))
            return Step::Stopped;
        // A self-closing tag reaches the reader as a start and then an end, each with its own
        // call.
        if (!selfClosing)
            return Step::Ok;
        m_openElements.pop_back();
        leaveLevel();
        if (m_openElements.empty())
            m_rootClosed = true;
        return m_reader.endElement(local) ? Step::Ok : Step::Stopped;
    }

    Step text(const char* begin, const char* end) {
        if (m_openElements.empty()) {
            // before or after the root only blanks
            for (const char* p = begin; p < end; ++p)
                if (!isSpace(*p))
                    return Step::GiveUp;
            return Step::Ok;
        }
        // "]]>" may not stand in content. endOfPiece keeps a trailing "]]" back so that one split
        // between pieces is still caught.
        if (std::string_view(begin, size_t(end - begin)).find("]]>") != std::string_view::npos)
            return Step::GiveUp;
        m_text.clear();
        if (!decode(begin, end, m_text, false))
            return Step::GiveUp;
        if (!m_text.empty())
            m_reader.text(QStringView(m_text.data(), qsizetype(m_text.size())));
        return Step::Ok;
    }

    // Narrower than XML's Char: it also leaves out CR (0xD) and 0x80–0x9F, so those make the
    // reading give up.
    static bool isXmlChar(char32_t c) {
        return c == 0x9 || c == 0xA || (c >= 0x20 && c < 0x80) || (c >= 0xA0 && c <= 0xD7FF) ||
               (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    }

    // Example: U+1F600 becomes 0xD83D 0xDE00, since 0xF600 >> 10 = 0x3D and 0xF600 & 0x3FF =
    // 0x200.
    static void appendUtf16(char32_t c, std::u16string& out) {
        if (c < 0x10000) {
            out.push_back(char16_t(c));
        } else {
            out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }

    // UTF-8 with entities as UTF-16; false on what the quick reading does not take (in an attribute, also a
    // tab or a line break given by reference).
    static bool decode(const char* p, const char* end, std::u16string& out, bool inAttribute) {
        while (p < end) {
            const auto b = static_cast<unsigned char>(*p);
            // Printable ASCII other than '&' is copied as is.
            if (b >= 0x20 && b < 0x80 && b != '&') {
                out.push_back(char16_t(b));
                ++p;
                continue;
            }
            char32_t c = 0;
            if (b == '&') {
                // A '&' with no ';' before the end of the range gives up; endOfPiece keeps a piece
                // from ending inside a reference.
                const auto* semicolon = static_cast<const char*>(std::memchr(p, ';', size_t(end - p)));
                if (!semicolon)
                    return false;
                const std::string_view ref(p + 1, size_t(semicolon - p - 1));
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
                    // Only a lowercase x marks hex, so &#X41; gives up.
                    const bool hex = ref[1] == 'x';
                    const std::string_view digits = ref.substr(hex ? 2 : 1);
                    if (digits.empty())
                        return false;
                    for (char d : digits) {
                        int v;
                        if (d >= '0' && d <= '9')
                            v = d - '0';
                        else if (hex && d >= 'a' && d <= 'f')
                            v = d - 'a' + 10;
                        else if (hex && d >= 'A' && d <= 'F')
                            v = d - 'A' + 10;
                        else
                            return false;
                        // Checking after each digit keeps c from wrapping; &#x110000; gives up at
                        // its last digit.
                        c = c * (hex ? 16 : 10) + char32_t(v);
                        if (c > 0x10FFFF)
                            return false;
                    }
                } else {
                    return false;
                }
                // Inside an attribute value, a tab or line break given by reference gives up, just
                // as tag gives up on raw ones.
                if (inAttribute && c < 0x20)
                    return false;
                p = semicolon + 1;
            } else if (b < 0x80) {
                c = b; // a control character: checked below
                ++p;
            } else {
                int more;
                char32_t minimum;
                if (b >= 0xC2 && b <= 0xDF) {
                    more = 1;
                    c = b & 0x1F;
                    minimum = 0x80;
                } else if (b >= 0xE0 && b <= 0xEF) {
                    more = 2;
                    c = b & 0x0F;
                    minimum = 0x800;
                } else if (b >= 0xF0 && b <= 0xF4) {
                    more = 3;
                    c = b & 0x07;
                    minimum = 0x10000;
                } else {
                    return false;
                }
                // The whole sequence must lie within the range.
                if (end - p <= more)
                    return false;
                for (int i = 1; i <= more; ++i) {
                    const auto cont = static_cast<unsigned char>(p[i]);
                    if ((cont & 0xC0) != 0x80)
                        return false;
                    // Example: C3 A9 starts with c = 0x03, then (0x03 << 6) | 0x29 = 0xE9, which
                    // is é.
                    c = (c << 6) | (cont & 0x3F);
                }
                // Overlong forms and surrogates give up.
                if (c < minimum || (c >= 0xD800 && c <= 0xDFFF))
                    return false;
                p += more + 1;
            }
            if (!isXmlChar(c))
                return false;
            appendUtf16(c, out);
        }
        return true;
    }

    // A linear search by exact qualified name. Namespace declarations answer empty, as if they
    // were not attributes. The view points into m_values and holds until the next start tag.
    QStringView value(QLatin1StringView name) const override {
        for (const Attribute& a : m_attributes)
            if (std::string_view(a.name) == std::string_view(name.data(), size_t(name.size())))
                return a.name.rfind("xmlns", 0) == 0 && (a.name.size() == 5 || a.name[5] == ':')
                           ? QStringView()
                           : QStringView(m_values.data() + a.begin, a.length);
        return {};
    }

    const ByteSource& m_source;
    XmlPartReader& m_reader;
    // The held bytes; those before m_pos are consumed and are dropped on the next load.
    QByteArray m_data;
    qsizetype m_pos = 0;
    // Where the bytes not yet checked as UTF-8 start; a block that was not.
    qsizetype m_validated = 0;
    // A block failed the UTF-8 check, so the run answers GaveUp even if its root closed.
    bool m_invalid = false;
    // How much of a text at m_pos was already searched for its end.
    qsizetype m_searched = 0;
    // The source answered the end, or a block was refused.
    bool m_atEnd = false;
    // The root element was closed.
    bool m_rootClosed = false;
    // The qualified names of the open elements, and the prefixes declared with the level of their element.
    std::vector<std::string> m_openElements;
    // Each prefix is stored with the count of elements open before the element that declared it.
    std::vector<std::pair<std::string, size_t>> m_prefixes;
    // The attributes of the start tag being read; value() reads them during startElement.
    std::vector<Attribute> m_attributes;
    // Scratch buffers for decoded values, texts and local names; views of them handed to the
    // reader hold only during that call.
    std::u16string m_values;
    std::u16string m_text;
    std::u16string m_localName;
};

} // namespace

// Each call reads with a new scanner, so no state carries over from an earlier reading.
ScanResult scanXml(const ByteSource& source, XmlPartReader& reader) {
    return XmlScanner(source, reader).run();
}

} // namespace platform::system
