#include "images/Imagens.Controller.Dao.h"

#include "common/uBiblioteca.h"
#include "connection/uDmConexao.h"
#include "images/Imagens.Controller.h"
#include "platform/data/SqlQuery.h"

#include <QRegularExpression>

using platform::data::TClientDataSet;
using platform::data::TReconcileAction;
using platform::data::TUpdateKind;

bool TImagensDao::ChaveDuplicada(const QString& erro) {
    // Firebird; SQL Server in English and in Portuguese.
    static const QRegularExpression texto(
        QStringLiteral(
            "PRIMARY or UNIQUE KEY|PRIMARY KEY constraint|duplicate key|restrição PRIMARY KEY|chave duplicada"),
        QRegularExpression::CaseInsensitiveOption);
    return texto.match(erro).hasMatch();
}

TImagensDao::TImagensDao(const EditorFactory& criarEditor) : FcdsPesquisa(&dmImagens->cdsPesqImagem) {
    if (criarEditor)
        FObjTratarImg = criarEditor();
}

TImagensDao::~TImagensDao() = default;

QString TImagensDao::TextoPesquisa(bool firebird) {
    if (firebird)
        return QStringLiteral(
            " select  id,codigo,descricao,tipo,sist from IMG   where descricao containing :pcodigo and "
            "sist = :psist");
    return QStringLiteral(" select  id,codigo,descricao,tipo,sist from IMG   where upper(descricao) like '%' + "
                          "upper(replace(replace(replace(:pcodigo, '[', '[[]'), '%', '[%]'), '_', '[_]')) + '%' "
                          "and sist = :psist");
}

bool TImagensDao::fCadastrar() {
    bool result = false;
    FUltimoErro.clear();
    TClientDataSet& cds = dmImagens->cdsImg;
    QString recusa;
    // Whatever happens, the dataset is left closed without pending rows and the stream emptied.
    struct Arrumar {
        TImagensDao* dao;
        TClientDataSet& cds;
        ~Arrumar() {
            cds.OnReconcileError = nullptr;
            try {
                if (cds.Active()) {
                    if (cds.State() != platform::data::TDataSetState::dsBrowse)
                        cds.Cancel();
                    cds.CancelUpdates();
                    cds.Close();
                }
            } catch (...) {
                // The next save starts by closing it again, which discards what is left.
            }
            dao->Setimg(QByteArray());
        }
    } arrumar{this, cds};
    cds.OnReconcileError = [&recusa](TClientDataSet&, const platform::data::EReconcileError& e, TUpdateKind,
                                     TReconcileAction& action) {
        recusa = e.Message();
        action = TReconcileAction::raSkip;
    };
    try {
        const QByteArray texto = FConverteBase64(Fimg);
        for (int tentativa = 1; tentativa <= TentativasChave && !result; ++tentativa) {
            cds.Close();
            cds.Params.ParamByName("id").SetAsInteger(-1);
            cds.Open();
            cds.Append();
            const int id = fGeraCodigo(QStringLiteral("IMG"), QStringLiteral("ID"));
            if (id <= 0) {
                cds.Cancel();
                FUltimoErro = QStringLiteral("Não foi possível obter o número da nova imagem.");
                break;
            }
            cds.FieldByName("ID").SetAsInteger(id);
            cds.FieldByName("CODIGO").SetAsString(Fcodigo);
            cds.FieldByName("DESCRICAO").SetAsString(Fdescricao);
            cds.FieldByName("TIPO").SetAsString(Ftipo);
            cds.FieldByName("IMG").SetValue(texto);
            cds.FieldByName("SIST").SetAsString(Fsist);
            cds.Post();
            recusa.clear();
            if (cds.ApplyUpdates(0) == 0) {
                Fid = id;
                result = true;
            } else {
                cds.CancelUpdates();
                FUltimoErro = recusa.isEmpty() ? QStringLiteral("O banco de dados recusou a imagem.") : recusa;
                // Another workstation stored this ID between our reading and our insert: draw again.
                if (!ChaveDuplicada(recusa))
                    break;
            }
        }
    } catch (const std::exception& e) {
        FUltimoErro = platform::errorMessage(e);
        result = false;
    }
    return result;
}

void TImagensDao::FExcluir(const QString& vID) {
    bool ok = false;
    const int id = vID.trimmed().toInt(&ok);
    if (!ok)
        throw platform::EDatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(vID));
    TClientDataSet& cds = dmImagens->cdsImg;
    cds.Close();
    cds.Params.ParamByName("id").SetAsInteger(id);
    cds.Open();
    cds.Delete();
    if (cds.ApplyUpdates(0) > 0)
        cds.CancelUpdates();
    cds.Close();
    dmImagens->cdsPesqImagem.Refresh();
}

void TImagensDao::fPesquisar(const QString& vCodigo, const QString& vSit) {
    TClientDataSet& cds = dmImagens->cdsPesqImagem;
    cds.Close();
    cds.SetCommandText(TextoPesquisa(DmConexao->FBConnection.IsFirebird()));
    // An empty text is still a text: it matches every description, where a null would match none.
    cds.Params.ParamByName("pcodigo").SetAsString(vCodigo.isNull() ? QStringLiteral("") : vCodigo);
    cds.Params.ParamByName("psist").SetAsString(vSit);
    cds.Open();
}

QByteArray TImagensDao::fLerImagem(int vID) {
    TClientDataSet& cds = dmImagens->cdsImg;
    cds.Close();
    cds.Params.ParamByName("id").SetAsInteger(vID);
    cds.Open();
    QByteArray texto;
    if (!cds.IsEmpty())
        texto = cds.FieldByName("IMG").AsBytes();
    cds.Close();
    return texto;
}

std::unique_ptr<platform::data::TStatementReuse> TImagensDao::ReusoDeLeituras() {
    if (!DmConexao)
        return nullptr;
    return std::make_unique<platform::data::TStatementReuse>(DmConexao->FBConnection);
}

QHash<int, QByteArray> TImagensDao::fLerImagens(const QList<int>& vIDs) {
    QHash<int, QByteArray> textos;
    if (vIDs.isEmpty())
        return textos;
    const qsizetype parametros = (vIDs.size() + IdsPorLeitura - 1) / IdsPorLeitura * IdsPorLeitura;
    QStringList nomes;
    for (qsizetype i = 0; i < parametros; ++i)
        nomes << QStringLiteral(":ID%1").arg(i);
    platform::data::TSQLQuery q(&DmConexao->FBConnection);
    q.SetSQL(QStringLiteral("select ID, IMG from IMG where ID in (%1)").arg(nomes.join(QStringLiteral(", "))));
    for (qsizetype i = 0; i < parametros; ++i)
        q.Params[int(i)].SetAsInteger(vIDs[std::min(i, vIDs.size() - 1)]);
    q.Open();
    while (q.Next()) {
        const QVariant img = q.Value(1);
        textos.insert(q.Value(0).toInt(),
                      img.metaType().id() == QMetaType::QByteArray ? img.toByteArray() : img.toString().toLatin1());
    }
    q.Close();
    return textos;
}
