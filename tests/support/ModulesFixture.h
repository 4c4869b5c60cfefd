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
        connectionModule = std::make_unique<TDmConexao>();
        DmConexao = connectionModule.get();
        adjustmentsModule = std::make_unique<TdmAjustes>();
        dmAjustes = adjustmentsModule.get();
        creditDayModule = std::make_unique<TdmDiaCreditoCobranca>();
        dmDiaCreditoCobranca = creditDayModule.get();
        rulesModule = std::make_unique<TdmRegras>();
        dmRegras = rulesModule.get();
        auto run = DmConexao->RealizarAjustes;
        DmConexao->RealizarAjustes = [this, run] {
            ++runs;
            run();
        };
    }
    void TearDown() override {
        DmConexao->FBConnection.Close();
        dmRegras = nullptr;
        rulesModule.reset();
        dmDiaCreditoCobranca = nullptr;
        creditDayModule.reset();
        dmAjustes = nullptr;
        adjustmentsModule.reset();
        DmConexao = nullptr;
        connectionModule.reset();
    }

    ScopedExecutableFolder exe;
    ScopedMessageRecorder messages;
    FirebirdDatabase db;
    std::unique_ptr<TDmConexao> connectionModule;
    std::unique_ptr<TdmAjustes> adjustmentsModule;
    std::unique_ptr<TdmDiaCreditoCobranca> creditDayModule;
    std::unique_ptr<TdmRegras> rulesModule;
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
