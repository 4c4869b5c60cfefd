#pragma once

#include "images/Imagens.Model.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/Connection.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class TImagesnEditar;

// Saves, finds and deletes pictures in table IMG. Stored picture format: column IMG holds, one byte
// per character, the Base64 text (one line) of the picture's JPEG file.
class TImagensDao : public TImagens {
public:
    // The picture editor works on windows, so the window that owns the store says how to build it.
    using Editor = std::unique_ptr<TImagesnEditar, void (*)(TImagesnEditar*)>;
    using EditorFactory = std::function<Editor()>;

    // dmImagens must exist. Without a factory the store has no editor: saving, searching, reading and
    // deleting need none.
    explicit TImagensDao(const EditorFactory& criarEditor = {});
    ~TImagensDao() override;

    TImagesnEditar* ObjTratarImg() const { return FObjTratarImg.get(); }
    platform::data::TClientDataSet* cdsPesquisa() const { return FcdsPesquisa; }

    // Stores the current values as a new row with the next ID (largest plus one). When another
    // workstation took that ID first, a fresh one is drawn, up to TentativasChave times. Answers true
    // when the row was stored; otherwise false, with the reason in UltimoErro() and nothing stored.
    // In every outcome the picture stream is emptied. Shows no message.
    bool fCadastrar();
    // Why the last fCadastrar answered false.
    const QString& UltimoErro() const { return FUltimoErro; }
    // Deletes the row whose ID is vID (decimal text) and runs the last search again. Errors reach the caller.
    void FExcluir(const QString& vID);
    // Fills the search dataset with the rows of kind vSit whose description contains vCodigo, letter case
    // aside. Only the descriptive columns are read; see fLerImagem.
    void fPesquisar(const QString& vCodigo, const QString& vSit);
    // The stored picture text of row vID; empty when the row has none or is gone. Errors reach the caller.
    QByteArray fLerImagem(int vID);
    // The stored picture texts of the rows vIDs, by ID, in one question of its own (the datasets of the
    // module stay as they are). A row that is gone is absent; one without a picture maps to an empty text.
    // Errors reach the caller. The IDs are parameters, as many as vIDs rounded up to a multiple of
    // IdsPorLeitura (the last one repeated), so that reads of a few rows at a time are one text.
    QHash<int, QByteArray> fLerImagens(const QList<int>& vIDs);
    static constexpr int IdsPorLeitura = 4;
    // Reads of the pictures' texts made while it lives keep their prepared statement and share one
    // transaction (see TStatementReuse); null without a connection.
    std::unique_ptr<platform::data::TStatementReuse> ReusoDeLeituras();

    // The search text for the connection's database: Firebird's CONTAINING, or for SQL Server a
    // case-insensitive LIKE on the text with its wildcards escaped.
    static QString TextoPesquisa(bool firebird);
    static constexpr int TentativasChave = 25;
    // Whether a database's refusal says the key is already taken.
    static bool ChaveDuplicada(const QString& erro);

private:
    Editor FObjTratarImg{nullptr, nullptr};
    platform::data::TClientDataSet* FcdsPesquisa = nullptr;
    QString FUltimoErro;
};
