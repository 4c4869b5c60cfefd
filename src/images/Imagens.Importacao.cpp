/*
 * Examines a folder of product photos, then prepares and stores them. Examinar builds one row per
 * JPEG-named file and marks the rows the file alone rules out (size, first bytes). It then sorts
 * the rows, looks up each remaining key's product and the pictures that product already has, and
 * picks a type for each row still ready. PrepararImagem and Salvar run after that for each ready
 * row: the first turns the file into the JPEG to store, the second hands it with the row's fields
 * to the image store. Both sides cut the description to the same width, so Examinar recognises
 * rows an earlier run stored.
 */
#include "images/Imagens.Importacao.h"

#include "registry/uBuscaProduto.h"

#include "connection/uConfigINI.h"
#include "connection/uDmConexao.h"
#include "images/Imagens.Controller.Dao.h"
#include "platform/imaging/JpegImage.h"
#include "platform/imaging/PictureTools.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using platform::data::TClientDataSet;
using platform::imaging::EInvalidGraphic;

namespace {

// Widths of the columns the keys and codes are compared with.
constexpr int LarguraCodigoImagem = 10;
constexpr int LarguraDescricaoImagem = 100;

// Only the name is checked here; Examinar checks the first bytes as well.
bool nomeDeJpeg(const QString& nome) {
    return nome.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) ||
           nome.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive);
}

// "000123-2.jpg" -> ("000123", 2); "000123.jpg" -> ("000123", 1).
void separarChave(TItemImportacao& item) {
    // Names that passed nomeDeJpeg always have a dot. The suffix is the last hyphen followed by
    // one to six digits: "12-3-4" gives key "12-3" and 4, "a-1234567" keeps the whole base as key
    // with 1, and "x-0" gives 0, which sorts before the unnumbered file.
    QString base = item.arquivo.left(item.arquivo.lastIndexOf(QLatin1Char('.'))).trimmed();
    static const QRegularExpression sufixo(QStringLiteral("^(.+)-(\\d{1,6})$"));
    const auto m = sufixo.match(base);
    item.numero = 1;
    if (m.hasMatch()) {
        base = m.captured(1).trimmed();
        item.numero = m.captured(2).toInt();
    }
    item.chave = base;
}

} // namespace

QString TextoSituacao(TSituacaoImportacao situacao) {
    switch (situacao) {
    case TSituacaoImportacao::Pronta:
        return QStringLiteral("pronta");
    case TSituacaoImportacao::ProdutoNaoEncontrado:
        return QStringLiteral("produto não encontrado");
    case TSituacaoImportacao::JaTemImagem:
        return QStringLiteral("já tem esta imagem");
    case TSituacaoImportacao::NaoJpeg:
        return QStringLiteral("não é JPEG");
    case TSituacaoImportacao::MuitoGrande:
        return QStringLiteral("muito grande");
    case TSituacaoImportacao::Salva:
        return QStringLiteral("salva");
    case TSituacaoImportacao::Falhou:
        return QStringLiteral("não salva");
    }
    // Reached only for a value outside the listed situations.
    return {};
}

TImportacaoPasta::TImportacaoPasta()
    : FImagensProduto(ConexaoCompartilhada(), QStringLiteral("ImagensProduto"),
                      QStringLiteral("select descricao, tipo from IMG where sist = :sist and codigo = :codigo")) {
    FImagensProduto.cds.FetchParams();
}

std::vector<TItemImportacao> TImportacaoPasta::Examinar(const QString& pasta) {
    // Cleared first so ExcedeuLimite describes only this call, even when the call raises below.
    FExcedeuLimite = false;
    const QDir dir(pasta);
    if (pasta.trimmed().isEmpty() || !dir.exists())
        throw platform::Exception(QStringLiteral("A pasta \"%1\" não existe.").arg(pasta));
    if (!dir.isReadable())
        throw platform::Exception(QStringLiteral("A pasta \"%1\" não pode ser lida.").arg(pasta));

    std::vector<TItemImportacao> itens;
    QDirIterator it(dir.absolutePath(), QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        // The iterator already skips links; this check also drops anything that is not a regular
        // file. Files whose names are not JPEG do not count towards MaxArquivos.
        if (!info.isFile() || info.isSymLink() || !nomeDeJpeg(info.fileName()))
            continue;
        // Checked before adding, so the flag is set only when another JPEG file turns up after
        // MaxArquivos were taken. Which files are left out follows the iteration order, since
        // sorting comes later.
        if (int(itens.size()) >= MaxArquivos) {
            FExcedeuLimite = true;
            break;
        }
        TItemImportacao item;
        item.caminho = info.absoluteFilePath();
        item.arquivo = info.fileName();
        separarChave(item);
        // A file that is too large is never opened. For the others only the first three bytes are
        // read; a file that cannot be opened gives no bytes to check.
        if (info.size() > LimiteBytes) {
            item.situacao = TSituacaoImportacao::MuitoGrande;
        } else {
            QFile f(item.caminho);
            const QByteArray inicio = f.open(QIODevice::ReadOnly) ? f.read(3) : QByteArray();
            if (!platform::imaging::isJpeg(inicio))
                item.situacao = TSituacaoImportacao::NaoJpeg;
        }
        itens.push_back(std::move(item));
    }
    // The order decides which file of a product becomes its main picture below: by key, then N,
    // then the whole name, so "000123.jpg" (N 1) comes before "000123-2.jpg".
    std::sort(itens.begin(), itens.end(), [](const TItemImportacao& a, const TItemImportacao& b) {
        if (a.chave != b.chave)
            return a.chave < b.chave;
        if (a.numero != b.numero)
            return a.numero < b.numero;
        return a.arquivo < b.arquivo;
    });

    // What each product already has: the descriptions of its pictures and whether one is the main one.
    struct Existentes {
        QSet<QString> descricoes;
        bool principal = false;
    };
    QHash<QString, Existentes> porCodigo;
    for (TItemImportacao& item : itens) {
        // Rows already refused for size or content never reach the database.
        if (item.situacao != TSituacaoImportacao::Pronta)
            continue;
        const std::optional<TProdutoAchado> achado = fBuscaProdutoPorChave(item.chave);
        if (!achado) {
            item.situacao = TSituacaoImportacao::ProdutoNaoEncontrado;
            continue;
        }
        item.codigo = achado->codigo;
        item.descricao = achado->descricao;
        // Such a code is marked as failed before any picture query is made with it.
        if (item.codigo.size() > LarguraCodigoImagem) {
            item.situacao = TSituacaoImportacao::Falhou;
            item.erro = QStringLiteral("o código do produto tem mais de %1 caracteres").arg(LarguraCodigoImagem);
            continue;
        }
        // The pictures of each code are queried only once. Later rows for the same code, such as
        // one found by barcode and another by code, use the cached set and its updated main flag.
        if (!porCodigo.contains(item.codigo)) {
            Existentes e;
            TClientDataSet& img = FImagensProduto.cds;
            img.Close();
            img.Params.ParamByName("sist").SetAsString(QStringLiteral("PR"));
            img.Params.ParamByName("codigo").SetAsString(item.codigo);
            img.Open();
            for (img.First(); !img.Eof(); img.Next()) {
                e.descricoes.insert(img.FieldByName("DESCRICAO").AsString());
                if (img.FieldByName("TIPO").AsString().trimmed() == QLatin1String("PR"))
                    e.principal = true;
            }
            img.Close();
            porCodigo.insert(item.codigo, e);
        }
        Existentes& e = porCodigo[item.codigo];
        // Salvar stores the description cut to the same width, so a file name longer than the
        // column still matches what an earlier run stored.
        if (e.descricoes.contains(item.arquivo.left(LarguraDescricaoImagem))) {
            item.situacao = TSituacaoImportacao::JaTemImagem;
            continue;
        }
        item.tipo = e.principal ? QStringLiteral("NM") : QStringLiteral("PR");
        // Set although nothing is stored yet, so in one run only the first ready row of a product
        // without a main picture gets "PR". For example, 000123.jpg and 000123-2.jpg get PR and
        // NM.
        e.principal = true;
    }
    return itens;
}

QRect TImportacaoPasta::AreaAparada(const QImage& imagem, const TOpcoesImportacao& opcoes) {
    return opcoes.aparar ? platform::imaging::trimBorder(imagem, opcoes.tolerancia) : imagem.rect();
}

QByteArray TImportacaoPasta::PrepararImagem(const QString& caminho, const TOpcoesImportacao& opcoes,
                                            qint64 limiteBytes) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        throw EInvalidGraphic(QStringLiteral("o arquivo não pôde ser aberto (%1)").arg(f.errorString()));
    // The size is checked before reading and again on what is read. Reading one byte past the
    // limit reveals a file that grew after its size was taken, without loading more than limit + 1
    // bytes.
    if (f.size() > limiteBytes)
        throw EInvalidGraphic(TextoSituacao(TSituacaoImportacao::MuitoGrande));
    const QByteArray bytes = f.read(limiteBytes + 1);
    if (bytes.size() > limiteBytes)
        throw EInvalidGraphic(TextoSituacao(TSituacaoImportacao::MuitoGrande));
    if (!platform::imaging::isJpeg(bytes))
        throw EInvalidGraphic(TextoSituacao(TSituacaoImportacao::NaoJpeg));
    QImage imagem = platform::imaging::loadPicture(bytes);
    const QRect area = AreaAparada(imagem, opcoes);
    // The copy is made only when trimming kept less than the whole picture.
    if (area != imagem.rect())
        imagem = imagem.copy(area);
    imagem = platform::imaging::reduceToLargestSide(imagem, opcoes.ladoMaximo);
    // encodeJpeg is given raw scan lines with their stride, so the pixels are first brought to one
    // fixed 32-bit layout.
    if (imagem.format() != QImage::Format_RGB32)
        imagem = imagem.convertToFormat(QImage::Format_RGB32);
    return platform::imaging::encodeJpeg(imagem.constBits(), imagem.width(), imagem.height(), imagem.bytesPerLine(),
                                         opcoes.qualidade);
}

// The fields are set on the store and then fCadastrar stores them. The "PR" here is the product
// kind, while item.tipo is the picture type.
bool TImportacaoPasta::Salvar(TImagensDao& dao, const TItemImportacao& item, const QByteArray& jpeg) {
    dao.Setsist(QStringLiteral("PR"));
    dao.Setcodigo(item.codigo);
    dao.Setdescricao(item.arquivo.left(LarguraDescricaoImagem));
    dao.Settipo(item.tipo);
    dao.Setimg(jpeg);
    return dao.fCadastrar();
}

// The pattern accepts up to five digits, and values above 20000 then become 0: " 800 " gives 800,
// while "25000", "-5" and "800px" give 0.
int TImportacaoPasta::LerLadoMaximo(const QString& texto) {
    static const QRegularExpression inteiro(QStringLiteral("^\\d{1,5}$"));
    const QString t = texto.trimmed();
    if (!inteiro.match(t).hasMatch())
        return 0;
    const int lado = t.toInt();
    return lado <= 20000 ? lado : 0;
}

int TImportacaoPasta::LadoMaximoConfigurado() {
    // An absent entry reads as an empty text, which gives 0.
    return LerLadoMaximo(LerConfiguracaoInstalacao(QStringLiteral("IMAGEM"), QStringLiteral("LADO_MAXIMO"), QString()));
}
