#pragma once

#include "ModulesFixture.h"
#include "registry/uDmCadastro.h"
#include "registry/uDmPesquisa.h"

#include <memory>

// The search module with the registry modules it writes through, connected to a fresh demo database.
class SearchFixture : public ModulesFixture {
protected:
    void SetUp() override {
        ModulesFixture::SetUp();
        ASSERT_TRUE(DmConexao->ConectaLocal(db.path()));
        registryModule = std::make_unique<TdmCadastro>();
        dmCadastro = registryModule.get();
        generalRegistryModule = std::make_unique<TdmCadastroGeral>();
        dmCadastroGeral = generalRegistryModule.get();
        searchModule = std::make_unique<TdmPesquisa>();
        dmPesquisa = searchModule.get();
    }
    void TearDown() override {
        dmPesquisa = nullptr;
        searchModule.reset();
        dmCadastroGeral = nullptr;
        generalRegistryModule.reset();
        dmCadastro = nullptr;
        registryModule.reset();
        ModulesFixture::TearDown();
    }
    std::unique_ptr<TdmCadastro> registryModule;
    std::unique_ptr<TdmCadastroGeral> generalRegistryModule;
    std::unique_ptr<TdmPesquisa> searchModule;
};
