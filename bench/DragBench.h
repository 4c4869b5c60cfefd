#pragma once

#include "images/Imagens.Editar.h"
#include "platform/widgets/Image.h"

#include <QApplication>
#include <QImage>
#include <QScrollArea>

#include <algorithm>

// A working picture in a view of 1000 x 700 with a drag going on, shown at its own size or, with fit, at the
// zoom that shows it whole. Each move goes to picture pixels that stay inside what the view shows.
struct DragBench {
    DragBench(const QImage& source, bool fit) {
        area.setWidget(image);
        area.resize(1000, 700);
        image->AutoSize = true;
        editor.SetimagemPrincipal(image);
        editor.SetimageCopia(&copy);
        editor.pAtribuirImagem(source);
        if (fit)
            image->SetZoom(std::min(1000.0 / source.width(), 700.0 / source.height()));
        area.show();
        QApplication::processEvents();
        editor.pImagemMouseDown(Qt::LeftButton, {}, 100, 100);
    }
    void move(int i) {
        const double zoom = image->Zoom();
        editor.pImagemMouseMove({}, int((300 + (i & 63)) / zoom), int((250 + (i & 31)) / zoom));
        QApplication::processEvents();
        area.viewport()->repaint();
    }
    QScrollArea area;
    platform::widgets::TImage* image = new platform::widgets::TImage;
    platform::widgets::TImage copy;
    TImagesnEditar editor;
};
