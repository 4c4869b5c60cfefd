#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QString>

// One stored picture in memory: the values of a row of table IMG, with the picture as raw bytes in a
// memory stream. The image store derives from it.
class TImagens {
public:
    TImagens();
    virtual ~TImagens();
    TImagens(const TImagens&) = delete;
    TImagens& operator=(const TImagens&) = delete;

    const QString& descricao() const { return Fdescricao; }
    void Setdescricao(const QString& value) { Fdescricao = value; }
    const QString& codigo() const { return Fcodigo; }
    void Setcodigo(const QString& value) { Fcodigo = value; }
    int id() const { return Fid; }
    void Setid(int value) { Fid = value; }
    const QString& tipo() const { return Ftipo; }
    void Settipo(const QString& value) { Ftipo = value; }
    const QString& sist() const { return Fsist; }
    void Setsist(const QString& value) { Fsist = value; }
    // The picture's bytes exactly as the picture writes itself to a stream.
    QBuffer& img() { return Fimg; }
    // Replaces the stream's bytes; the position goes to the start.
    void Setimg(const QByteArray& bytes);

    // The Base64 text (RFC 4648, one line, ASCII) of the whole stream, wherever its position stood;
    // the position is left at the end. An empty stream gives the empty text.
    QByteArray FConverteBase64(QBuffer& vStream) const;

protected:
    QString Fdescricao;
    QString Fcodigo;
    int Fid = 0;
    QString Ftipo;
    QString Fsist;
    QBuffer Fimg;
};
