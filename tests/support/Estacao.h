#pragma once

#include "adjustments/DORUROR.model.ajustes.h"
#include "connection/uDmConexao.h"
#include "images/Imagens.Controller.h"
#include "receivables/RECEBER.model.DiaCreditoCobranca.h"
#include "receivables/uDmRegras.h"

#include <memory>

// The modules one workstation needs to draw numbers and save pictures, created in the program's
// order (each finds the ones before it through its global reference) and released in reverse.
class Estacao {
public:
    Estacao() {
        DmConexao = &conexao;
        ajustes = std::make_unique<TdmAjustes>();
        dmAjustes = ajustes.get();
        dia = std::make_unique<TdmDiaCreditoCobranca>();
        dmDiaCreditoCobranca = dia.get();
        regras = std::make_unique<TdmRegras>();
        dmRegras = regras.get();
        imagens = std::make_unique<TdmImagens>();
        dmImagens = imagens.get();
        vTipoConexao = QStringLiteral("LOCAL");
    }
    ~Estacao() {
        conexao.FBConnection.Close();
        dmImagens = nullptr;
        imagens.reset();
        dmRegras = nullptr;
        regras.reset();
        dmDiaCreditoCobranca = nullptr;
        dia.reset();
        dmAjustes = nullptr;
        ajustes.reset();
        DmConexao = nullptr;
    }
    Estacao(const Estacao&) = delete;
    Estacao& operator=(const Estacao&) = delete;

    bool Conectar(const QString& banco) { return conexao.ConectaLocal(banco); }

    TDmConexao conexao;

private:
    std::unique_ptr<TdmAjustes> ajustes;
    std::unique_ptr<TdmDiaCreditoCobranca> dia;
    std::unique_ptr<TdmRegras> regras;
    std::unique_ptr<TdmImagens> imagens;
};
