#include "SearchFixture.h"
#include "TestPictures.h"

#include "platform/imaging/Base64.h"

// The main picture of a product, as the product lookup shows it beside the results.
class DmPesquisaImagemTest : public SearchFixture {
protected:
    // A picture of one colour, stored as the program stores it.
    void insertPicture(int id, const char* codigo, const char* tipo, const char* sist, QColor cor) {
        QImage figura(40, 30, QImage::Format_RGB32);
        figura.fill(cor);
        inserirTexto(id, codigo, tipo, sist, platform::imaging::base64Encode(rawJpeg(figura, TJSAMP_444, 0, 95)));
    }
    void inserirTexto(int id, const char* codigo, const char* tipo, const char* sist, const QByteArray& texto) {
        db.exec(QStringLiteral("insert into IMG (ID, CODIGO, DESCRICAO, TIPO, IMG, SIST) values (%1, '%2', 'x', "
                               "'%3', '%4', '%5')")
                    .arg(id)
                    .arg(QLatin1String(codigo), QLatin1String(tipo), QString::fromLatin1(texto), QLatin1String(sist)));
    }
};

TEST_F(DmPesquisaImagemTest, TheLatestMainPictureOfTheProductAndNothingElse) {
    insertPicture(1, "000007", "PR", "PR", Qt::red);
    insertPicture(2, "000007", "PR", "PR", Qt::blue);    // the latest main picture of 000007
    insertPicture(3, "000007", "NM", "PR", Qt::green);   // a normal picture, not the main one
    insertPicture(4, "000007", "PR", "GP", Qt::yellow);  // a product group with the same code
    insertPicture(5, "000008", "PR", "PR", Qt::magenta); // another product
    inserirTexto(6, "000009", "PR", "PR", "%%%%");       // not Base64
    inserirTexto(7, "000010", "PR", "PR", "bGl4bw==");   // Base64 of bytes that are no picture
    struct Caso {
        const char* codigo;
        QColor cor; // invalid: no picture
    } casos[] = {
        {"000007", Qt::blue}, {"000008", Qt::magenta}, {"000009", {}}, {"000010", {}}, {"000011", {}}, {"", {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.codigo);
        const QImage foto = searchModule->fImagemPrincipalProduto(QLatin1String(c.codigo));
        if (!c.cor.isValid()) {
            EXPECT_TRUE(foto.isNull());
            continue;
        }
        ASSERT_EQ(foto.size(), QSize(40, 30));
        const QColor centro = foto.pixelColor(20, 15);
        EXPECT_LT(std::abs(centro.red() - c.cor.red()) + std::abs(centro.green() - c.cor.green()) +
                      std::abs(centro.blue() - c.cor.blue()),
                  12);
    }
}
