#pragma once

#include "FirebirdFixture.h"
#include "MessageRecorder.h"
#include "adjustments/DORUROR.model.ajustes.h"
#include "connection/uDmConexao.h"
#include "receivables/RECEBER.model.DiaCreditoCobranca.h"
#include "receivables/uDmRegras.h"

#include <gtest/gtest.h>

#include <memory>

// The connection module and the adjustments module as the program creates
// them, over a fresh demo database. Counts the adjustment runs.
class ModulesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        conexao = std::make_unique<TDmConexao>();
        DmConexao = conexao.get();
        ajustes = std::make_unique<TdmAjustes>();
        dmAjustes = ajustes.get();
        diaCredito = std::make_unique<TdmDiaCreditoCobranca>();
        dmDiaCreditoCobranca = diaCredito.get();
        regras = std::make_unique<TdmRegras>();
        dmRegras = regras.get();
        auto run = DmConexao->RealizarAjustes;
        DmConexao->RealizarAjustes = [this, run] {
            ++runs;
            run();
        };
    }
    void TearDown() override {
        DmConexao->FBConnection.Close();
        dmRegras = nullptr;
        regras.reset();
        dmDiaCreditoCobranca = nullptr;
        diaCredito.reset();
        dmAjustes = nullptr;
        ajustes.reset();
        DmConexao = nullptr;
        conexao.reset();
    }

    ScopedExecutableFolder exe;
    ScopedMessageRecorder messages;
    FirebirdDatabase db;
    std::unique_ptr<TDmConexao> conexao;
    std::unique_ptr<TdmAjustes> ajustes;
    std::unique_ptr<TdmDiaCreditoCobranca> diaCredito;
    std::unique_ptr<TdmRegras> regras;
    int runs = 0;
};

// The same modules, connected in local mode to the fresh database.
class LocalModulesFixture : public ModulesFixture {
protected:
    void SetUp() override {
        ModulesFixture::SetUp();
        vTipoConexao = QStringLiteral("LOCAL");
        ASSERT_TRUE(DmConexao->ConectaLocal(db.path()));
    }
    void TearDown() override {
        vTipoConexao.clear();
        ModulesFixture::TearDown();
    }
};
