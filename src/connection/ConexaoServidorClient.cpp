#include "connection/ConexaoServidorClient.h"

#include "connection/uConfigINI.h"
#include "platform/core/Errors.h"
#include "platform/core/TextHelpers.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

int defaultPort(const QUrl& url) {
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

QString setting(const QString& key) {
    return LerConfiguracaoInstalacao(TConexaoServidorClient::SecaoConfiguracao(), key, QString());
}

} // namespace

TRespostaServico TConexaoServidorClient::Execute() {
    const QString base = platform::Trim(setting(QStringLiteral("URL")));
    if (base.isEmpty())
        throw platform::Exception(QStringLiteral("O endereço do serviço de conexão não está configurado "
                                                 "(chave URL da seção [SERVICO_CONEXAO] do arquivo pixadro.ini)."));

    QUrl url(base.endsWith(QLatin1Char('/')) ? base + Resource : base + QLatin1Char('/') + Resource);
    // Credentials come from the settings only; none travel in the address.
    url.setUserInfo(QString());
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw platform::Exception(QStringLiteral("O endereço do serviço de conexão é inválido: ") +
                                  QUrl(base).toDisplayString(QUrl::RemoveUserInfo));

    QByteArray query;
    for (const auto& [name, value] : m_params) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    const QString shownUrl = url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);

    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json, text/plain; q=0.9, text/html;q=0.8,");
    request.setRawHeader("Accept-Charset", "utf-8, *;q=0.8");
    const QString user = setting(QStringLiteral("USUARIO"));
    if (!user.isEmpty()) {
        const QByteArray credentials = (user + QLatin1Char(':') + setting(QStringLiteral("SENHA"))).toUtf8();
        request.setRawHeader("Authorization", "Basic " + credentials.toBase64());
    }

    // A redirect is followed only within the same origin: the credentials never go to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);

    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QUrl redirectedTo;
    bool tooBig = false;
    QObject::connect(reply.get(), &QNetworkReply::redirected, &loop, [&, r = reply.get()](const QUrl& target) {
        if (target.scheme() == url.scheme() && target.host() == url.host() &&
            target.port(defaultPort(url)) == url.port(defaultPort(url))) {
            emit r->redirectAllowed();
            return;
        }
        redirectedTo = target;
        loop.quit();
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        if (received > MaxReplyBytes || total > MaxReplyBytes) {
            tooBig = true;
            loop.quit();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    timer.start(TimeoutMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    if (!redirectedTo.isEmpty()) {
        reply->abort();
        throw platform::Exception(
            QStringLiteral("O serviço de conexão (%1) redirecionou a consulta para outro endereço "
                           "(%2); a consulta foi recusada.")
                .arg(shownUrl, redirectedTo.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
    }
    if (tooBig || reply->bytesAvailable() > MaxReplyBytes) {
        reply->abort();
        throw platform::Exception(QStringLiteral("A resposta do serviço de conexão (%1) passa de %2 MB e foi recusada.")
                                      .arg(shownUrl, QString::number(MaxReplyBytes / (1024 * 1024))));
    }
    if (!reply->isFinished()) {
        reply->abort();
        if (timedOut)
            throw platform::Exception(
                QStringLiteral("O serviço de conexão não respondeu em %1 s (%2).").arg(TimeoutMs / 1000).arg(shownUrl));
        throw platform::Exception(QStringLiteral("A consulta ao serviço de conexão foi interrompida (") + shownUrl +
                                  QStringLiteral(")."));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw platform::Exception(QStringLiteral("Não foi possível consultar o serviço de conexão (") + shownUrl +
                                  QStringLiteral("): ") + reply->errorString());
    return {status.toInt(), reply->readAll()};
}

TCaminhoServidor fCaminhoDaResposta(const QByteArray& content) {
    // Any JSON value is accepted at the top, scalars included: wrapped in an array it parses as
    // exactly one element.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson("[" + content + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return {TLeituraCaminho::SemJson, {}};
    const QJsonValue value = document.array().at(0);
    if (!value.isObject())
        return {TLeituraCaminho::SemCaminho, {}};
    const QJsonValue caminho = value.toObject().value(QLatin1String("caminho"));
    if (!caminho.isString())
        return {TLeituraCaminho::SemCaminho, {}};
    return {TLeituraCaminho::Caminho, platform::Trim(caminho.toString()).replace(QLatin1Char('-'), QLatin1Char('\\'))};
}
