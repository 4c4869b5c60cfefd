// One operation of the program run to its end, for the run that kills it at random moments:
//   soak_operacao OPERATION DATABASE FOLDER
// FOLDER holds the workstation's config.ini, the photos of the folder import (fotos/) and the CEST sheet
// (cest.xlsx). Prints "inicio" once connected and ready, right before the operation, and "fim" after it.
//   preparar  connects (the pending adjustments run) and writes the company's code to config.ini
//   recorte   a cut-out of a photo saved as the picture window saves it
//   pasta     "Salvar Todas" of "Importar Pasta" over FOLDER/fotos
//   cest      the CEST table loaded from FOLDER/cest.xlsx
//   nota      one grouped invoice of customer 1's orders numbered 8001 and up, December 2026
//   preco     a price increase of 8.5% for product group 900
#include "FindControl.h"
#include "Mouse.h"
#include "SoakSupport.h"
#include "Workstation.h"

#include "connection/uConfigINI.h"
#include "images/Imagens.Controller.Dao.h"
#include "images/Imagens.Editar.h"
#include "images/uImportarPasta.h"
#include "platform/core/AppPaths.h"
#include "platform/core/FileChooser.h"
#include "platform/widgets/Image.h"
#include "registry/uDmCadastro.h"
#include "registry/uDmPesquisa.h"
#include "sales/uDmNota.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <memory>

namespace {

void inicio() {
    std::printf("inicio\n");
    std::fflush(stdout);
}

bool recorte() {
    platform::widgets::TImage principal, copia;
    principal.AutoSize = true;
    TImagensDao dao(&TImagesnEditar::Criar);
    TImagesnEditar& editor = *dao.ObjTratarImg();
    editor.SetimagemPrincipal(&principal);
    editor.SetimageCopia(&copia);
    editor.Execute();
    editor.pAtribuirImagem(soak::figura(3000, 2000, 7));
    inicio();
    mouseDrag(&principal, 200, 150, 2600, 1750);
    dao.Setcodigo(QStringLiteral("000001"));
    dao.Setdescricao(QStringLiteral("Recorte interrompido"));
    dao.Settipo(QStringLiteral("NM"));
    dao.Setsist(QStringLiteral("PR"));
    dao.Setimg(editor.Recorte());
    if (!dao.fCadastrar()) {
        std::fprintf(stderr, "%s\n", qPrintable(dao.UltimoErro()));
        return false;
    }
    return true;
}

bool pasta(const QString& pasta) {
    TfrImportarPasta dialogo;
    dialogo.show();
    findControl<QLineEdit>(dialogo, "edtPasta")->setText(pasta + QStringLiteral("/fotos"));
    findControl<QPushButton>(dialogo, "btnExaminar")->click();
    QPushButton* salvar = findControl<QPushButton>(dialogo, "btnSalvarTodas");
    if (!salvar->isEnabled()) {
        std::fprintf(stderr, "no picture is ready to be stored\n");
        return false;
    }
    inicio();
    salvar->click();
    return true;
}

bool cest(const QString& pasta) {
    auto cadastro = std::make_unique<TdmCadastro>();
    dmCadastro = cadastro.get();
    const QString planilha = pasta + QStringLiteral("/cest.xlsx");
    platform::installFileChooser([planilha](const QString&, const QString&) { return planilha; });
    inicio();
    dmCadastro->AtualizarTabelaCest();
    dmCadastro = nullptr;
    return true;
}

bool nota() {
    auto cadastro = std::make_unique<TdmCadastro>();
    dmCadastro = cadastro.get();
    auto cadastroGeral = std::make_unique<TdmCadastroGeral>();
    dmCadastroGeral = cadastroGeral.get();
    auto pesquisa = std::make_unique<TdmPesquisa>();
    dmPesquisa = pesquisa.get();
    auto modulo = std::make_unique<TdmNota>();
    dmNota = modulo.get();
    bool ok = true;
    try {
        auto& lista = modulo->cdsPesqPedido;
        lista.Close();
        lista.Open();
        int marcados = 0;
        for (lista.First(); !lista.Eof(); lista.Next())
            if (lista.FieldByName(QStringLiteral("NR_PEDIDO")).AsString().startsWith(u'8')) {
                lista.Edit();
                lista.FieldByName(QStringLiteral("IMPORTA")).SetAsString(QStringLiteral("S"));
                lista.Post();
                ++marcados;
            }
        if (marcados == 0)
            throw std::runtime_error("no order listed");
        inicio();
        modulo->ImportarNotaAgrupada(QDateTime(QDate(2026, 12, 1), QTime()), QDateTime(QDate(2026, 12, 31), QTime()),
                                     QDateTime(QDate(2027, 1, 2), QTime()), QStringLiteral("1"), QString(),
                                     QStringLiteral("NF - NOTA FISCAL"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        ok = false;
    }
    dmNota = nullptr;
    modulo.reset();
    dmPesquisa = nullptr;
    pesquisa.reset();
    dmCadastroGeral = nullptr;
    cadastroGeral.reset();
    dmCadastro = nullptr;
    return ok;
}

bool preco() {
    auto cadastro = std::make_unique<TdmCadastro>();
    dmCadastro = cadastro.get();
    inicio();
    const bool ok = dmCadastro->fAumentarPreco(QStringLiteral("900"), *platform::Currency::FromString("8.5"));
    dmCadastro = nullptr;
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 4)
        return 2;
    platform::installMessageService(std::make_shared<soak::MensagensNoErro>());
    const QString operacao = QString::fromLatin1(argv[1]);
    const QString pastaTrabalho = QString::fromLocal8Bit(argv[3]);
    platform::setExecutablePathForTesting(pastaTrabalho + QStringLiteral("/soak_operacao"));
    Workstation estacao;
    if (!estacao.connectLocal(QString::fromLocal8Bit(argv[2])))
        return 3;
    bool ok = false;
    if (operacao == QLatin1String("preparar")) {
        inicio();
        GravaINI(QStringLiteral("EMPRESA"), QStringLiteral("CODIGO"), QStringLiteral("1"));
        ok = true;
    } else if (operacao == QLatin1String("recorte")) {
        ok = recorte();
    } else if (operacao == QLatin1String("pasta")) {
        ok = pasta(pastaTrabalho);
    } else if (operacao == QLatin1String("cest")) {
        ok = cest(pastaTrabalho);
    } else if (operacao == QLatin1String("nota")) {
        ok = nota();
    } else if (operacao == QLatin1String("preco")) {
        ok = preco();
    } else {
        return 2;
    }
    std::printf("fim\n");
    std::fflush(stdout);
    return ok ? 0 : 4;
}
