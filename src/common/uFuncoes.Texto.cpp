// The text routines of uFuncoes: no window and no dataset, so the logic libraries use them too.
#include "common/uFuncoes.h"

QString fTiraAcento(const QString& vTexto) {
    static const QString comAcento = QStringLiteral("àâêôûãõáéíóúçüÀÂÊÔÛÃÕÁÉÍÓÚÇÜ");
    static const QString semAcento = QStringLiteral("aaeouaoaeioucuAAEOUAOAEIOUCU");
    QString result = vTexto;
    for (QChar& c : result)
        if (const qsizetype i = comAcento.indexOf(c); i >= 0)
            c = semAcento[i];
    return result;
}

QString fRemoveAcentos(const QString& vTexto) {
    // Base letter for codes 192 to 255; zero keeps the character.
    static constexpr char base[64] = {
        'A', 'A', 'A', 'A', 'A', 0,   0,   'C', 'E', 'E', 'E', 'E', 'I', 'I', 'I', 'I', // 192-207
        0,   'N', 'O', 'O', 'O', 'O', 'O', 0,   0,   'U', 'U', 'U', 'U', 0,   0,   0,   // 208-223
        'a', 'a', 'a', 'a', 'a', 0,   0,   'c', 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i', // 224-239
        0,   'n', 'o', 'o', 'o', 'o', 'o', 0,   0,   'u', 'u', 'u', 'u', 0,   0,   0,   // 240-255
    };
    QString result = vTexto;
    for (QChar& c : result)
        if (const char16_t code = c.unicode(); code >= 192 && code <= 255 && base[code - 192])
            c = QLatin1Char(base[code - 192]);
    return result;
}

QString fSubstituiCaracter(const QString& vTexto, QChar vCaracter, QChar vNovoCaracter) {
    QString result = vTexto;
    result.replace(vCaracter, vNovoCaracter);
    return result;
}

QString fTiraPontuacao(const QString& vTexto) {
    static const QString pontuacao = QStringLiteral(".-/\\,;()");
    QString result;
    result.reserve(vTexto.size());
    for (QChar c : vTexto)
        if (!pontuacao.contains(c))
            result += c;
    return result;
}

bool fSoNumeros(const QString& vTexto) {
    if (vTexto.isEmpty())
        return false;
    for (QChar c : vTexto)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}
