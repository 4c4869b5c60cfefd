#pragma once

#include "platform/core/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

// A dialog that shows an address search through its data source dtscadastro (PesqEndereco binds it).
class TComDtsCadastro {
public:
    virtual ~TComDtsCadastro() = default;
    virtual platform::data::TDataSource& dtscadastro() = 0;
};

// Asks the operator to pick a record in a modal lookup dialog and hands the chosen record's columns back
// as plain values. vClasse is the dialog's class (see fCriarDialogo). Create one, call one operation, read the fields,
// free it. The dataset passed in is borrowed; the dialog made for the call is released before the call returns. vForm
// is accepted for callers that pass a form slot; it is not used.
class tSelPesq {
public:
    using Currency = platform::Currency;
    using TClientDataSet = platform::data::TClientDataSet;

    QString xCodCli, xNomeCLi, xEndereco, xCidade, xCep, xNumero, xBairro, xUf, xfone, xCnpj, xCel, xCodTabPro;
    QString xCodPro, xDescPro, xUnidade, xCodbarra, xAplDesc;
    Currency xPcUnit, xVrDesconto, xPcCusto, xEstoqueMin, xSaldoProd;
    QString xIntegraEstoque, xModelo, xMarca;
    Currency fPcAtacado;
    QString xCodigoFab, xMarcaFab, xDescrFab, xCod_proFab;
    Currency xPrecoFab, xCustoFab, xSaldoFav, xPercDesc;
    QString xPesqEndereco, xPesqNumero, xPesqBairro, xPesqCidade, xPesqUf, xPesqCep, xPesqCompl;
    QString xPesqCodBanco, xPesqNomBanco, xNrMDf, xChaveMdf;

    void SelProduto(TClientDataSet& vCds, const QMetaObject& vClasse, QDialog* vForm, const QString& vUltPesq);
    void SelCadastro(TClientDataSet& vCds, const QMetaObject& vClasse, QDialog* vForm, const QString& vTipo,
                     const QString& vEmp);
    void SelBanco(TClientDataSet& vCds, const QMetaObject& vClasse, QDialog* vForm);
    void SelMDF(TClientDataSet& vCds, const QMetaObject& vClasse, QDialog* vForm);
    void PesqEndereco(TClientDataSet& vCds, const QMetaObject& vClasse, QDialog* vForm);
    bool fBuscaFabricante(TClientDataSet& vCds, const QMetaObject& vClasse, QDialog* vForm, const QString& COD_PRO);
    // One active product by code (8 characters or fewer) or barcode (longer), without a dialog.
    void SelProdutoCodigo(TClientDataSet& vCds, const QString& vCodigo);
    // The name of registry entry vCodigo (of type vTipo when it is not blank).
    QString FBuscaNomeCadastro(int vCodigo, const QString& vTipo);

private:
    // The product columns both product operations copy from the current row.
    void lerProduto(TClientDataSet& vCds);
    // Shows the dialog made for a call; true when it closed with OK.
    static bool escolheu(QDialog& dialogo);
};
