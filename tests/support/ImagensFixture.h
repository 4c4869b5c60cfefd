#pragma once

#include "ModulesFixture.h"
#include "images/Imagens.Controller.h"

#include <memory>

// The modules a picture passes through, connected to a fresh demo database whose IMG table is empty.
class ImagensFixture : public ModulesFixture {
protected:
    void SetUp() override {
        ModulesFixture::SetUp();
        imagensModulo = std::make_unique<TdmImagens>();
        dmImagens = imagensModulo.get();
        vTipoConexao = QStringLiteral("LOCAL");
        db.exec(QStringLiteral("delete from IMG"));
        ASSERT_TRUE(DmConexao->ConectaLocal(db.path()));
    }
    void TearDown() override {
        dmImagens = nullptr;
        imagensModulo.reset();
        vTipoConexao.clear();
        ModulesFixture::TearDown();
    }

    // A picture row put straight into the table.
    void inserir(int id, const QString& descricao, const QString& sist, const QByteArray& texto = "AAAA") {
        db.exec(QStringLiteral(
                    "insert into IMG (ID, CODIGO, DESCRICAO, TIPO, IMG, SIST) values (%1, '7', %2, 'NM', '%3', '%4')")
                    .arg(id)
                    .arg(descricao.isNull() ? QStringLiteral("null") : QStringLiteral("'%1'").arg(descricao))
                    .arg(QString::fromLatin1(texto), sist));
    }

    std::unique_ptr<TdmImagens> imagensModulo;
};
