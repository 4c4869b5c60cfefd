#pragma once

#include "adjustments/DORUROR.model.ajustes.h"
#include "connection/uDmConexao.h"
#include "images/Imagens.Controller.h"
#include "receivables/RECEBER.model.DiaCreditoCobranca.h"
#include "receivables/uDmRegras.h"

#include <memory>

// The modules one workstation needs to draw numbers and save pictures, created in the program's
// order (each finds the ones before it through its global reference) and released in reverse.
class Workstation {
public:
    Workstation() {
        DmConexao = &connectionModule;
        m_adjustments = std::make_unique<TdmAjustes>();
        dmAjustes = m_adjustments.get();
        m_creditDay = std::make_unique<TdmDiaCreditoCobranca>();
        dmDiaCreditoCobranca = m_creditDay.get();
        m_rules = std::make_unique<TdmRegras>();
        dmRegras = m_rules.get();
        m_images = std::make_unique<TdmImagens>();
        dmImagens = m_images.get();
        vTipoConexao = QStringLiteral("LOCAL");
    }
    ~Workstation() {
        connectionModule.FBConnection.Close();
        dmImagens = nullptr;
        m_images.reset();
        dmRegras = nullptr;
        m_rules.reset();
        dmDiaCreditoCobranca = nullptr;
        m_creditDay.reset();
        dmAjustes = nullptr;
        m_adjustments.reset();
        DmConexao = nullptr;
    }
    Workstation(const Workstation&) = delete;
    Workstation& operator=(const Workstation&) = delete;

    bool connectLocal(const QString& database) { return connectionModule.ConectaLocal(database); }

    TDmConexao connectionModule;

private:
    std::unique_ptr<TdmAjustes> m_adjustments;
    std::unique_ptr<TdmDiaCreditoCobranca> m_creditDay;
    std::unique_ptr<TdmRegras> m_rules;
    std::unique_ptr<TdmImagens> m_images;
};
