#pragma once

#include "ModulesFixture.h"
#include "images/Imagens.Controller.h"

#include <memory>

// The modules a picture passes through, connected to a fresh demo database whose IMG table is empty.
class ImagesFixture : public ModulesFixture {
protected:
    void SetUp() override {
        ModulesFixture::SetUp();
        imagesModule = std::make_unique<TdmImagens>();
        dmImagens = imagesModule.get();
        vTipoConexao = QStringLiteral("LOCAL");
        db.exec(QStringLiteral("delete from IMG"));
        ASSERT_TRUE(DmConexao->ConectaLocal(db.path()));
    }
    void TearDown() override {
        dmImagens = nullptr;
        imagesModule.reset();
        vTipoConexao.clear();
        ModulesFixture::TearDown();
    }

    // A picture row put straight into the table.
    void insertPicture(int id, const QString& description, const QString& system, const QByteArray& text = "AAAA") {
        db.exec(QStringLiteral(
                    "insert into IMG (ID, CODIGO, DESCRICAO, TIPO, IMG, SIST) values (%1, '7', %2, 'NM', '%3', '%4')")
                    .arg(id)
                    .arg(description.isNull() ? QStringLiteral("null") : QStringLiteral("'%1'").arg(description))
                    .arg(QString::fromLatin1(text.left(Literal)), system));
        // A literal holds at most 16383 characters: a longer text goes in by pieces.
        for (qsizetype from = Literal; from < text.size(); from += Literal)
            db.exec(QStringLiteral("update IMG set IMG = IMG || '%1' where ID = %2")
                        .arg(QString::fromLatin1(text.mid(from, Literal)))
                        .arg(id));
    }
    static constexpr qsizetype Literal = 16000;

    std::unique_ptr<TdmImagens> imagesModule;
};
