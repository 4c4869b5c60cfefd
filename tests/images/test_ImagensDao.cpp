/*
 * Drives TImagensDao against the fixture's database: saving with fCadastrar, searching with
 * fPesquisar, reading one picture's text with fLerImagem and deleting with FExcluir, each checked
 * by reading the IMG table back through db. A save takes the greatest ID plus one and stores the
 * bytes as Base64 text. It empties the object's stream whether it succeeds or fails. The text-only
 * tests call the two static helpers with no database. The last test starts a FirebirdServer, runs
 * two processes of a separate saving program at once, and checks that every row arrived with its
 * own picture.
 */
#include "ImagesFixture.h"
#include "PictureBytes.h"

#include "images/Imagens.Controller.Dao.h"
#include "platform/imaging/Base64.h"

#include <QProcess>
#include <QSet>

using platform::MsgStyle;

class ImagensDaoTest : public ImagesFixture {
protected:
    // Fills every field a save writes. Code, kind and system are fixed, so the tests differ only
    // in description and bytes.
    void preencher(TImagensDao& dao, const QString& descricao, const QByteArray& bytes) {
        dao.Setcodigo(QStringLiteral("000123"));
        dao.Setdescricao(descricao);
        dao.Settipo(QStringLiteral("PR"));
        dao.Setsist(QStringLiteral("GP"));
        dao.Setimg(bytes);
    }
    // Returns the IMG column as the table holds it, which is Base64 text, so tests compare it with
    // bytes.toBase64() rather than with the bytes.
    QByteArray armazenado(int id) {
        return db.scalar(QStringLiteral("select IMG from IMG where ID = %1").arg(id)).toByteArray();
    }
};

TEST_F(ImagensDaoTest, NewRowTakesTheLargestIdPlusOneAndStoresTheBytesAsOneLineOfBase64) {
    TImagensDao dao;
    const QByteArray bytes = pictureBytes(QStringLiteral("primeira"));
    preencher(dao, QStringLiteral("Alho picado"), bytes);
    ASSERT_TRUE(dao.fCadastrar()) << dao.UltimoErro().toStdString();
    EXPECT_EQ(dao.id(), 1) << "an empty table starts at 1";
    EXPECT_EQ(armazenado(1), bytes.toBase64());
    EXPECT_EQ(dao.img().size(), 0) << "the stream is emptied after a save";
    const auto linha = db.rows("select CODIGO, DESCRICAO, TIPO, SIST from IMG where ID = 1");
    ASSERT_EQ(linha.size(), 1);
    EXPECT_EQ(linha[0], (QVariantList{"000123", "Alho picado", "PR", "GP"}));

    // With IDs 1, 2 and 7 present, the next save gets 7 + 1 = 8, and the gap from 3 to 6 is not
    // filled.
    db.exec("delete from IMG");
    insertPicture(1, "a", "PR");
    insertPicture(2, "b", "PR");
    insertPicture(7, "c", "PR");
    preencher(dao, QStringLiteral("oitava"), bytes);
    ASSERT_TRUE(dao.fCadastrar());
    EXPECT_EQ(dao.id(), 8);
    EXPECT_TRUE(messages->entries.empty()) << "the store shows no message";
}

// The 130-character description reads back as 100 characters and the 14-digit code as its first
// 10. The kind given with a trailing space reads back as PR, and the save still succeeds.
TEST_F(ImagensDaoTest, ValuesWiderThanTheirColumnsAreCut) {
    TImagensDao dao;
    preencher(dao, QString(130, u'x'), "abc");
    dao.Settipo(QStringLiteral("PR "));
    dao.Setcodigo(QStringLiteral("12345678901234"));
    ASSERT_TRUE(dao.fCadastrar()) << dao.UltimoErro().toStdString();
    const auto linha = db.rows("select CODIGO, char_length(DESCRICAO), TIPO from IMG");
    ASSERT_EQ(linha.size(), 1);
    EXPECT_EQ(linha[0], (QVariantList{"1234567890", 100, "PR"}));
}

TEST_F(ImagensDaoTest, ARefusedSaveLeavesNothingBehindAndTheNextStoresOnlyItsOwnPicture) {
    // A check constraint added only for this test makes the database itself refuse the first save.
    db.exec("alter table IMG add constraint CK_IMG_TESTE check (DESCRICAO <> 'RECUSADA')");
    TImagensDao dao;
    preencher(dao, QStringLiteral("RECUSADA"), pictureBytes(QStringLiteral("recusada")));
    EXPECT_FALSE(dao.fCadastrar());
    EXPECT_TRUE(dao.UltimoErro().contains(QStringLiteral("CK_IMG_TESTE"))) << dao.UltimoErro().toStdString();
    EXPECT_EQ(dao.img().size(), 0);
    // Only an open dataset has changes to count, so a closed one counts as none. Either way, no
    // refused row may wait in cdsImg to be posted with the next save, and the final count of one
    // row confirms it.
    EXPECT_EQ(dmImagens->cdsImg.Active() ? dmImagens->cdsImg.ChangeCount() : 0, 0) << "no pending row";
    EXPECT_EQ(db.scalar("select count(*) from IMG").toInt(), 0);

    const QByteArray bytes = pictureBytes(QStringLiteral("aceita"));
    preencher(dao, QStringLiteral("aceita"), bytes);
    ASSERT_TRUE(dao.fCadastrar()) << dao.UltimoErro().toStdString();
    EXPECT_EQ(db.scalar("select count(*) from IMG").toInt(), 1);
    EXPECT_EQ(armazenado(dao.id()), bytes.toBase64());
}

TEST_F(ImagensDaoTest, ASaveWithoutADatabaseAnswersFalseWithTheReason) {
    TImagensDao dao;
    preencher(dao, QStringLiteral("sem banco"), "abc");
    // Closed and pointed at a file that does not exist, the connection cannot open. fCadastrar
    // reports this as false with a reason, lets no exception out, and still empties the stream.
    DmConexao->FBConnection.Close();
    DmConexao->FBConnection.Params.SetValues(QStringLiteral("Database"),
                                             db.folder() + QStringLiteral("/nao-existe.fdb"));
    EXPECT_FALSE(dao.fCadastrar());
    EXPECT_FALSE(dao.UltimoErro().isEmpty());
    EXPECT_EQ(dao.img().size(), 0);
}

// Another workstation stores the same next ID between our reading and our insert: the trigger
// below does that once, committed on its own, just before our row goes in.
TEST_F(ImagensDaoTest, AnIdTakenByAnotherWorkstationIsDrawnAgain) {
    // Before each insert that is not its own, and only while no OUTRA row exists, the trigger puts
    // an OUTRA row at the same new ID. Our first insert then meets a taken ID 1 and the object
    // draws again. On the second try the trigger stays quiet, so ours lands at 2.
    db.exec("create trigger TR_OUTRA_ESTACAO for IMG before insert as begin "
            "if (new.CODIGO <> 'OUTRA' and not exists (select 1 from IMG where CODIGO = 'OUTRA')) then "
            "in autonomous transaction do insert into IMG (ID, CODIGO, DESCRICAO, SIST) values (new.ID, 'OUTRA', 'x', "
            "'PR'); "
            "end");
    TImagensDao dao;
    const QByteArray bytes = pictureBytes(QStringLiteral("nossa"));
    preencher(dao, QStringLiteral("nossa"), bytes);
    ASSERT_TRUE(dao.fCadastrar()) << dao.UltimoErro().toStdString();
    EXPECT_EQ(dao.id(), 2);
    EXPECT_EQ(db.scalar("select CODIGO from IMG where ID = 1").toString(), QStringLiteral("OUTRA"));
    EXPECT_EQ(armazenado(2), bytes.toBase64());
}

TEST_F(ImagensDaoTest, SearchMatchesAPieceOfTheDescriptionWithoutCaseAndTheKindExactly) {
    // The six rows cover: a match at the start, one in the middle, one in another case, a row of
    // another kind, a row with no description, and one holding the wildcard characters themselves.
    insertPicture(1, "Alho picado", "PR");
    insertPicture(2, "CEBOLA E ALHO", "PR");
    insertPicture(3, "alho poró", "GP");
    insertPicture(4, "Batata", "PR");
    insertPicture(5, QString(), "PR");
    insertPicture(6, "50% ALHO_X", "PR");
    TImagensDao dao;
    auto ids = [&](const QString& texto, const QString& sist) {
        dao.fPesquisar(texto, sist);
        QSet<int> r;
        auto* cds = dao.cdsPesquisa();
        for (cds->First(); !cds->Eof(); cds->Next())
            r.insert(cds->FieldByName("ID").AsInteger());
        return r;
    };
    // Traced: ALHO in PR finds 1, 2 and 6 but not 3, which is GP. Empty text finds every PR row
    // that has a description (1, 2, 4 and 6) but not the null row 5. % and _ match only row 6, so
    // they are read as plain characters. A text with a quote and comment marks finds nothing
    // instead of every row.
    struct Case {
        const char* texto;
        const char* sist;
        QSet<int> esperado;
    } casos[] = {
        {"ALHO", "PR", {1, 2, 6}}, {"alho", "GP", {3}}, {"", "PR", {1, 2, 4, 6}},  {"%", "PR", {6}},
        {"_", "PR", {6}},          {"ALHO", "CG", {}},  {"' or 1=1 --", "PR", {}},
    };
    for (const Case& c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(ids(QString::fromUtf8(c.texto), QString::fromLatin1(c.sist)), c.esperado);
    }
    EXPECT_EQ(dao.cdsPesquisa()->FindField("IMG"), nullptr) << "the search reads no picture";
}

TEST_F(ImagensDaoTest, ThePictureTextIsReadByIdAndADeletedRowLeavesTheListAtOnce) {
    insertPicture(1, "Alho picado", "PR", "QUJD");
    insertPicture(2, "CEBOLA E ALHO", "PR", "WFla");
    TImagensDao dao;
    EXPECT_EQ(dao.fLerImagem(2), QByteArray("WFla"));
    // An ID with no row gives an empty array rather than an error.
    EXPECT_EQ(dao.fLerImagem(99), QByteArray());
    // While a search holds both rows, FExcluir drops row 1 from the search dataset at once,
    // without a new search, and leaves it on row 2. A key that is not a number raises
    // EDatabaseError and deletes nothing.
    dao.fPesquisar(QStringLiteral("alho"), QStringLiteral("PR"));
    ASSERT_EQ(dao.cdsPesquisa()->RecordCount(), 2);
    dao.FExcluir(QStringLiteral("1"));
    EXPECT_EQ(dao.cdsPesquisa()->RecordCount(), 1);
    EXPECT_EQ(dao.cdsPesquisa()->FieldByName("ID").AsInteger(), 2);
    EXPECT_EQ(db.scalar("select count(*) from IMG").toInt(), 1);
    EXPECT_THROW(dao.FExcluir(QStringLiteral("x")), platform::EDatabaseError);
    EXPECT_EQ(db.scalar("select count(*) from IMG").toInt(), 1);
}

// What the Firebird search finds is checked above on a real database. No SQL Server runs here, so its
// text is checked for the two properties that keep it safe: the operator's text is bound once, and its
// wildcards are escaped, so "50%" finds only descriptions holding "50%".
TEST(ImagensDaoTexto, TheSqlServerSearchBindsTheTextOnceAndEscapesItsWildcards) {
    // '[%]' is the bracket form in which LIKE reads a percent sign literally, and upper(descricao)
    // lets the match ignore case.
    const QString web = TImagensDao::TextoPesquisa(false);
    EXPECT_FALSE(web.contains(QStringLiteral("containing"), Qt::CaseInsensitive));
    EXPECT_EQ(web.count(QStringLiteral(":pcodigo")), 1);
    EXPECT_TRUE(web.contains(QStringLiteral("'[%]'")));
    EXPECT_TRUE(web.contains(QStringLiteral("upper(descricao)")));
}

TEST(ImagensDaoTexto, RefusalsThatSayTheKeyIsTaken) {
    // True for the duplicate primary key refusal in three wordings, one of them Portuguese. False
    // for a check constraint refusal and for a failed network request, neither of which is about
    // the key.
    const std::pair<const char*, bool> casos[] = {
        {"violation of PRIMARY or UNIQUE KEY constraint \"PK_IMG\" on table \"IMG\"", true},
        {"Violation of PRIMARY KEY constraint 'PK_IMG'. Cannot insert duplicate key in object 'dbo.IMG'.", true},
        {"Violação da restrição PRIMARY KEY 'PK_IMG'. Não é possível inserir a chave duplicada no objeto 'dbo.IMG'.",
         true},
        {"Operation violates CHECK constraint CK_IMG_TESTE on view or table IMG", false},
        {"Unable to complete network request to host \"127.0.0.1\".", false},
    };
    for (const auto& [texto, esperado] : casos)
        EXPECT_EQ(TImagensDao::ChaveDuplicada(QString::fromUtf8(texto)), esperado) << texto;
}

class ImagensServidorTest : public ImagesFixture {};

// Two processes of the separate saving program save at once through a real server. Each is given
// the database name, a count of 200 and its own name. All 400 rows must arrive with 400 different
// IDs and 400 different descriptions. Each stored text must decode to the bytes pictureBytes gives
// for that description, so no picture was lost, doubled or swapped.
TEST_F(ImagensServidorTest, TwoWorkstationsSavingAtOnceLoseNoPicture) {
    FirebirdServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    const QString banco = server.databaseName(db.path());
    DmConexao->FBConnection.Close();

    constexpr int Cada = 200;
    std::vector<std::unique_ptr<QProcess>> estacoes;
    for (const char* nome : {"A", "B"}) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(PIXADRO_SALVA_IMAGENS), {banco, QString::number(Cada), QString::fromLatin1(nome)});
        estacoes.push_back(std::move(p));
    }
    for (auto& p : estacoes) {
        ASSERT_TRUE(p->waitForFinished(240000));
        ASSERT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    const auto linhas = db.rows("select ID, DESCRICAO, IMG from IMG");
    ASSERT_EQ(linhas.size(), 2 * Cada);
    QSet<int> ids;
    QSet<QString> nomes;
    for (const QVariantList& l : linhas) {
        ids.insert(l[0].toInt());
        nomes.insert(l[1].toString());
        const auto bytes = platform::imaging::base64Decode(l[2].toByteArray());
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(*bytes, pictureBytes(l[1].toString())) << l[1].toString().toStdString();
    }
    EXPECT_EQ(ids.size(), 2 * Cada);
    EXPECT_EQ(nomes.size(), 2 * Cada);
}
