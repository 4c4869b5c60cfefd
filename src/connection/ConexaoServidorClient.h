#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Client of the maker's connection lookup service, which answers the database location registered
// for a company's CNPJ.
//
// Installation settings, read from pixadro.ini beside the executable at every request:
//   [SERVICO_CONEXAO] URL      base address, e.g. http://servidor:8080/datasnap/rest/TServerMethods1
//                              (no default: an empty URL is reported instead of sending anything)
//                     USUARIO  user of the HTTP basic authentication (default empty: no authentication)
//                     SENHA    its password, plain or in protected form (default empty)
//
// A request is GET <URL>/<Resource>?<name>=<value>..., every value percent-encoded as a query
// parameter, with basic authentication and the Accept and Accept-Charset headers the service
// expects. The password goes into the Authorization header only; it is never part of an error text.
// Redirects are followed only to the same scheme, host and port; a redirect elsewhere, or a reply
// above 1 MB, is refused with an error.

// What the service answered: any HTTP status, 500 included, is a reply.
struct TRespostaServico {
    int StatusCode = 0;
    QByteArray Content;
};

class TConexaoServidorClient {
public:
    static QString SecaoConfiguracao() { return QStringLiteral("SERVICO_CONEXAO"); }

    QString Resource = QStringLiteral("ConexaoServidor");
    // Longest wait for the whole reply; the wait runs a local event loop that ignores user input.
    int TimeoutMs = 15000;
    // Largest reply read; a longer one is refused.
    static constexpr qint64 MaxReplyBytes = 1024 * 1024;

    void ClearParams() { m_params.clear(); }
    void AddParam(const QString& name, const QString& value) { m_params.append({name, value}); }

    // Sends the request and waits for the reply. Throws platform::Exception when the service is not
    // configured, cannot be reached, or does not answer in time.
    TRespostaServico Execute();

private:
    QList<QPair<QString, QString>> m_params;
};

// How a reply of the service reads.
enum class TLeituraCaminho {
    SemJson,    // the reply carries no JSON value
    SemCaminho, // JSON, but not an object with a text member "caminho"
    Caminho,    // Caminho holds the location
};

struct TCaminhoServidor {
    TLeituraCaminho Leitura = TLeituraCaminho::SemJson;
    QString Caminho;
};

// Reads the location out of a reply: the text of member "caminho", trimmed of characters of code 32
// or less, with every '-' turned into '\' (the service sends the path with dashes for backslashes).
TCaminhoServidor fCaminhoDaResposta(const QByteArray& content);
