/*
 * Checks that TImagens turns its whole picture stream into Base64 from the first byte, whatever
 * the stream's position, and leaves the position at the end. Even for 600 KiB of random bytes, the
 * text is one line with no breaks.
 */
#include "images/Imagens.Model.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

TEST(ImagensModelo, Base64OfTheWholeStreamWhereverItsPositionStood) {
    TImagens registro;
    EXPECT_EQ(registro.id(), 0);
    EXPECT_EQ(registro.FConverteBase64(registro.img()), QByteArray()) << "an empty stream";
    registro.Setimg(QByteArray("\x01", 1));
    EXPECT_EQ(registro.FConverteBase64(registro.img()), QByteArray("AQ=="));
    registro.Setimg(QByteArray("abc"));
    registro.img().seek(2);
    EXPECT_EQ(registro.FConverteBase64(registro.img()), QByteArray("YWJj"));
    EXPECT_EQ(registro.img().pos(), 3) << "the position is left at the end";

    QByteArray grande(600 * 1024, Qt::Uninitialized);
    // A fixed seed keeps the random bytes the same on every run.
    QRandomGenerator gerador(7);
    for (auto& c : grande)
        c = char(gerador.bounded(256));
    registro.Setimg(grande);
    registro.img().seek(12345);
    const QByteArray texto = registro.FConverteBase64(registro.img());
    EXPECT_FALSE(texto.contains('\n'));
    EXPECT_FALSE(texto.contains('\r'));
    EXPECT_EQ(texto, grande.toBase64());
}
