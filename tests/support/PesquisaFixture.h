#pragma once

#include "ModulesFixture.h"
#include "registry/uDmCadastro.h"
#include "registry/uDmPesquisa.h"

#include <memory>

// The search module with the registry modules it writes through, connected to a fresh demo database.
class PesquisaFixture : public ModulesFixture {
protected:
    void SetUp() override {
        ModulesFixture::SetUp();
        ASSERT_TRUE(DmConexao->ConectaLocal(db.path()));
        cadastro = std::make_unique<TdmCadastro>();
        dmCadastro = cadastro.get();
        cadastroGeral = std::make_unique<TdmCadastroGeral>();
        dmCadastroGeral = cadastroGeral.get();
        pesquisa = std::make_unique<TdmPesquisa>();
        dmPesquisa = pesquisa.get();
    }
    void TearDown() override {
        dmPesquisa = nullptr;
        pesquisa.reset();
        dmCadastroGeral = nullptr;
        cadastroGeral.reset();
        dmCadastro = nullptr;
        cadastro.reset();
        ModulesFixture::TearDown();
    }
    std::unique_ptr<TdmCadastro> cadastro;
    std::unique_ptr<TdmCadastroGeral> cadastroGeral;
    std::unique_ptr<TdmPesquisa> pesquisa;
};
