#pragma once

#include "FindControl.h"
#include "ImagesFixture.h"

#include "images/Imagens.View.h"

#include <QApplication>

#include <memory>

// The main window over the images fixture's database, shown at 1366 x 768.
class MainWindowFixture : public ImagesFixture {
protected:
    void SetUp() override {
        ImagesFixture::SetUp();
        janela = std::make_unique<TFrImagensSistema>();
        FrImagensSistema = janela.get();
        janela->resize(1366, 768);
        janela->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        FrImagensSistema = nullptr;
        janela.reset();
        ImagesFixture::TearDown();
    }

    template <class T> T* controle(const char* nome) const { return findControl<T>(*janela, nome); }

    std::unique_ptr<TFrImagensSistema> janela;
};
