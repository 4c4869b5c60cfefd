#pragma once

#include "FirebirdFixture.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSetChain.h"

#include <gtest/gtest.h>

#include <memory>

// A fresh database with a few small tables of its own, and a connection to it.
class DataFixture : public ::testing::Test {
protected:
    void SetUp() override {
        db.exec(QStringLiteral("create table T_ITEM (ID integer not null primary key, NOME varchar(10), TIPO char(3), "
                               "QTDE numeric(18,4), PRECO numeric(18,2), DATA date, MOMENTO timestamp, "
                               "NOTA blob sub_type text, DADOS blob)"));
        db.exec(QStringLiteral("create table T_PEDIDO (NR integer not null primary key, CLIENTE varchar(30))"));
        db.exec(QStringLiteral("create table T_PEDIDO_ITEM (NR integer not null references T_PEDIDO(NR), "
                               "ITEM integer not null, PRODUTO varchar(20) not null, VALOR numeric(18,4), "
                               "primary key (NR, ITEM))"));
        db.exec(QStringLiteral("insert into T_ITEM (ID, NOME, TIPO, QTDE, PRECO, DATA) values "
                               "(1, 'Café', 'GP', 2.5, 10.00, '2024-03-01')"));
        db.exec(QStringLiteral("insert into T_ITEM (ID, NOME, TIPO, QTDE, PRECO, DATA) values "
                               "(2, 'Açúcar', 'PR', 1.25, 4.10, '2024-03-02')"));
        db.exec(QStringLiteral("insert into T_ITEM (ID, NOME, TIPO, QTDE, PRECO, DATA) values "
                               "(3, 'Arroz', 'GP', 10, 0.35, null)"));
        connect(connection);
    }

    void connect(platform::data::TSQLConnection& c) {
        c.Params.SetValues(QStringLiteral("Database"), db.path());
        c.Params.SetValues(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
        c.Params.SetValues(QStringLiteral("Password"), FirebirdDatabase::administratorPassword());
    }

    std::unique_ptr<platform::data::TDataSetChain> chain(const QString& sql, bool commandText = false) {
        return std::make_unique<platform::data::TDataSetChain>(&connection, QStringLiteral("Teste"), sql, commandText);
    }

    FirebirdDatabase db;
    platform::data::TSQLConnection connection;
};
