#pragma once

#include "platform/data/DataSetChain.h"

#include <QByteArray>
#include <QRect>
#include <QString>

#include <vector>

class TImagensDao;

// Importing a folder of product photos at once. Each file is named by the product's code or barcode,
// with an optional "-N" for further pictures of the same product ("000123.jpg", "000123-2.jpg",
// "7891234567895.jpg"). No window here: the dialog TfrImportarPasta shows the rows and drives the saving.
//
// Examinar lists the folder's regular files whose names end in .jpg or .jpeg (any letter case), at most
// MaxArquivos of them, sorted by key and then by N (the file without a number first). A file larger than
// LimiteBytes is refused before it is read. The key is matched against PRODUTO.CODIGO and then against
// PRODUTO.COD_BARRA, through bound parameters. A picture is stored with its file name as its description
// (IMG.DESCRICAO), so a second run recognises what the first one stored. The first picture of a product
// with no main picture (no IMG row with SIST "PR" and TIPO "PR" for its code) gets the type "PR", the
// others "NM". Everything here runs on the thread that owns the connection, except PrepararImagem.
enum class TSituacaoImportacao { Pronta, ProdutoNaoEncontrado, JaTemImagem, NaoJpeg, MuitoGrande, Salva, Falhou };

// The operator's text for a situation: "pronta", "produto não encontrado", "já tem esta imagem", "não é
// JPEG", "muito grande", "salva", "não salva".
QString TextoSituacao(TSituacaoImportacao situacao);

struct TItemImportacao {
    QString caminho;   // the file's full path
    QString arquivo;   // its name, which becomes the picture's description
    QString chave;     // the name without extension and without "-N"
    int numero = 1;    // N of "-N"; 1 without it
    QString codigo;    // the product found, or empty
    QString descricao; // its description
    QString tipo;      // "PR" or "NM" for a row that will be stored, else empty
    TSituacaoImportacao situacao = TSituacaoImportacao::Pronta;
    QString erro; // why a row was not stored
};

struct TOpcoesImportacao {
    bool aparar = false; // cut away a uniform border (platform::imaging::trimBorder)
    int tolerancia = 24; // how far from the border colour a pixel still counts as border (0..255)
    int ladoMaximo = 0;  // largest side of the stored picture; 0 keeps its size
    int qualidade = 90;  // JPEG quality of the stored picture
};

class TImportacaoPasta {
public:
    static constexpr int MaxArquivos = 5000;
    static constexpr qint64 LimiteBytesPadrao = 64LL * 1024 * 1024;

    TImportacaoPasta();
    TImportacaoPasta(const TImportacaoPasta&) = delete;
    TImportacaoPasta& operator=(const TImportacaoPasta&) = delete;

    // Files larger than this are "muito grande".
    qint64 LimiteBytes = LimiteBytesPadrao;

    // The rows of the folder's picture files. Raises when the folder cannot be read or a query fails.
    std::vector<TItemImportacao> Examinar(const QString& pasta);
    // Whether the last Examinar stopped at MaxArquivos with files left over.
    bool ExcedeuLimite() const { return FExcedeuLimite; }

    // The JPEG to store for a file: read (refused over limiteBytes), decoded upright, trimmed, reduced,
    // compressed at the options' quality. Touches no database and no shared state, so it may run on a
    // worker thread. Raises platform::imaging::EInvalidGraphic (or platform::Exception) with the reason.
    static QByteArray PrepararImagem(const QString& caminho, const TOpcoesImportacao& opcoes, qint64 limiteBytes);
    // The rectangle a trim would keep, in the picture's own pixels; the whole picture without trimming.
    static QRect AreaAparada(const QImage& imagem, const TOpcoesImportacao& opcoes);

    // Stores a prepared picture of a ready row through the image store: product kind, the row's type and
    // code, the file name as description. Answers whether it was stored; the store's reason is in
    // dao.UltimoErro().
    static bool Salvar(TImagensDao& dao, const TItemImportacao& item, const QByteArray& jpeg);

    // [IMAGEM] LADO_MAXIMO of pixadro.ini: a whole number from 0 to 20000; anything else, or nothing, is 0.
    static int LadoMaximoConfigurado();
    static int LerLadoMaximo(const QString& texto);

private:
    platform::data::TDataSetChain FImagensProduto;
    bool FExcedeuLimite = false;
};
